if(TARGET mainwindow)
  varotesk_add_qtest(tst_statistics
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_statistics.cpp
    LIBS mainwindow networksupport
    LABELS gui network)
  add_dependencies(tst_statistics varotesk-services)
endif()

if(TARGET mainwindow AND TARGET loginsupport)
  varotesk_add_qtest(tst_loginstate
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_loginstate.cpp
    LIBS mainwindow loginsupport networksupport
    LABELS gui network)
  target_include_directories(tst_loginstate PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../hostile)
  add_dependencies(tst_loginstate varotesk-services)
endif()

# The built program against the stand-in on the local run's ports, one such test at a time.
if(TARGET Varotesk AND TARGET varotesk-services)
  add_test(NAME varotesk_login_e2e
    COMMAND ${VAROTESK_ISOLATED} xvfb-run -a -s "-screen 0 1280x900x24"
            ${CMAKE_CURRENT_LIST_DIR}/login_e2e $<TARGET_FILE:Varotesk> $<TARGET_FILE:varotesk-services>
            ${CMAKE_SOURCE_DIR})
  set_tests_properties(varotesk_login_e2e PROPERTIES
    LABELS "e2e" TIMEOUT 120 RESOURCE_LOCK local-run-ports SKIP_RETURN_CODE 77)
endif()
