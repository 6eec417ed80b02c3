if(TARGET mainwindow)
  varotesk_add_qtest(tst_versionanswer
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_versionanswer.cpp
    LIBS mainwindow
    LABELS unit)

  varotesk_add_qtest(tst_toolmenu
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_toolmenu.cpp ${CMAKE_CURRENT_LIST_DIR}/../windows/formshots.cpp
    LIBS mainwindow
    LABELS gui unit)
endif()

if(TARGET mainwindow)
  varotesk_add_qtest(tst_updatecheck
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_updatecheck.cpp
    LIBS mainwindow networksupport
    LABELS gui network)
  add_dependencies(tst_updatecheck varotesk-services)
endif()

# The built programs on the local run's fixed ports, one such test at a time.
if(TARGET Varotesk AND TARGET Tolbrin)
  varotesk_add_qtest(tst_updatecheck_e2e
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_updatecheck_e2e.cpp
    LIBS mainwindow networksupport
    LABELS e2e
    TIMEOUT 300)
  add_dependencies(tst_updatecheck_e2e Varotesk Tolbrin varotesk-services)
  set_tests_properties(tst_updatecheck_e2e PROPERTIES RESOURCE_LOCK local-run-ports)
endif()
