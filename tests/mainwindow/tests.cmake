if(TARGET mainwindow)
  varotesk_add_qtest(tst_draw_filelist
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_draw_filelist.cpp
    LIBS mainwindow
    LABELS gui imagemagick)
endif()

if(TARGET mainwindow)
  varotesk_add_qtest(tst_draw_window
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_draw_window.cpp
    LIBS mainwindow
    LABELS gui unit)
endif()
