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
  add_dependencies(tst_loginstate varotesk-services)
endif()
