if(TARGET mainwindow)
  varotesk_add_qtest(tst_statistics
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_statistics.cpp
    LIBS mainwindow networksupport
    LABELS gui network)
  add_dependencies(tst_statistics varotesk-services)
endif()
