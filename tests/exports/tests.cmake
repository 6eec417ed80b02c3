if(TARGET mainwindow)
  varotesk_add_qtest(tst_exports_options
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_exports_options.cpp
    LIBS mainwindow
    LABELS gui)
  varotesk_add_qtest(tst_exports_jobs
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_exports_jobs.cpp
    LIBS mainwindow
    LABELS gui imagemagick e2e)
endif()
