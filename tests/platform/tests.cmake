varotesk_add_qtest(tst_wholefile
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_wholefile.cpp
  LIBS platform
  LABELS unit)

varotesk_add_qtest(tst_terminationsignals
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_terminationsignals.cpp
  LIBS platform
  LABELS unit)

# Qt's own texts under a real window system, in the tests' locale and in plain C.
add_executable(tst_qttranslations ${CMAKE_CURRENT_LIST_DIR}/tst_qttranslations.cpp)
target_link_libraries(tst_qttranslations PRIVATE testsupport Qt5::Test Qt5::Widgets platform)
set_target_properties(tst_qttranslations PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests AUTOUIC OFF)
foreach(locale C.UTF-8 C)
  add_test(NAME tst_qttranslations_${locale}
    COMMAND ${VAROTESK_ISOLATED} xvfb-run -a -s "-screen 0 1280x900x24"
            env -u LC_ALL LANG=${locale} QT_QPA_PLATFORM=xcb $<TARGET_FILE:tst_qttranslations>)
  set_tests_properties(tst_qttranslations_${locale} PROPERTIES LABELS "gui" TIMEOUT 120)
endforeach()

# The cleaning at start, against real child processes holding their run locks.
varotesk_add_qtest(tst_staleworkfolders
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_staleworkfolders.cpp
  LIBS platform
  LABELS unit)

# The one guarded open of a picture.
varotesk_add_qtest(tst_regularfile
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_regularfile.cpp
  LIBS platform
  LABELS unit)
