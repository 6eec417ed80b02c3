# The updater Tolbrin: service client, worker, window, title bar and the built program.
add_executable(fakeprogram ${CMAKE_CURRENT_LIST_DIR}/fakeprogram.cpp)
set_target_properties(fakeprogram PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/support)

add_library(updatescene STATIC ${CMAKE_CURRENT_LIST_DIR}/updatescene.cpp ${CMAKE_CURRENT_LIST_DIR}/updaterrun.cpp)
target_include_directories(updatescene PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(updatescene PUBLIC updater networksupport Qt5::Test)

function(updater_test name)
  varotesk_add_qtest(${name} ${ARGN})
  add_dependencies(${name} fakeprogram varotesk-services)
  set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "VAROTESK_FAKE_PROGRAM=$<TARGET_FILE:fakeprogram>")
endfunction()

updater_test(tst_updateworker
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_updateworker.cpp
  LIBS updatescene
  LABELS network)

updater_test(tst_updateservice
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_updateservice.cpp
  LIBS updatescene
  LABELS network)

updater_test(tst_genxin
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_genxin.cpp ${CMAKE_CURRENT_LIST_DIR}/../windows/formshots.cpp
  LIBS updatescene
  LABELS gui network)
target_include_directories(tst_genxin PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../windows)

varotesk_add_qtest(tst_mytitlebar
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_mytitlebar.cpp
  LIBS updater
  LABELS gui unit)

updater_test(tst_updatefaults
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_updatefaults.cpp
  LIBS updatescene
  LABELS gui network)

# The built program on the local run's fixed ports, one such test at a time.
if(TARGET Tolbrin)
  updater_test(tst_tolbrin_e2e
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_tolbrin_e2e.cpp
    LIBS updatescene
    LABELS e2e
    TIMEOUT 300)
  add_dependencies(tst_tolbrin_e2e Tolbrin)
  set_tests_properties(tst_tolbrin_e2e PROPERTIES RESOURCE_LOCK local-run-ports)
endif()

updater_test(tst_processkill
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_processkill.cpp
  LIBS updatescene
  LABELS unit)

# The updater's own entry aimed at a stand-in on a free port, killed half-way and run twice
# at once.
add_executable(tolbrin-on-port ${CMAKE_CURRENT_LIST_DIR}/tolbrinonport.cpp)
target_link_libraries(tolbrin-on-port PRIVATE updater)
set_target_properties(tolbrin-on-port PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/support)
updater_test(tst_tolbrin_faults
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_tolbrin_faults.cpp
  LIBS updatescene
  LABELS e2e network)
add_dependencies(tst_tolbrin_faults tolbrin-on-port)
set_property(TEST tst_tolbrin_faults APPEND PROPERTY ENVIRONMENT "VAROTESK_TOLBRIN_ON_PORT=$<TARGET_FILE:tolbrin-on-port>")

# The built updater on an ext4 image through a loop device, the power cut right after it
# ends. Needs root and loop devices; skipped (77) where they are missing.
updater_test(tst_tolbrin_powercut
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_tolbrin_powercut.cpp ${CMAKE_CURRENT_LIST_DIR}/loopimage.cpp
  LIBS updatescene
  LABELS e2e network)
add_dependencies(tst_tolbrin_powercut tolbrin-on-port)
set_tests_properties(tst_tolbrin_powercut PROPERTIES SKIP_RETURN_CODE 77)
set_property(TEST tst_tolbrin_powercut APPEND PROPERTY ENVIRONMENT "VAROTESK_TOLBRIN_ON_PORT=$<TARGET_FILE:tolbrin-on-port>")
