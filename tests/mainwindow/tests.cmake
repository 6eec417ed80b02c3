# The main window in process: file list, drops and teardown; the window as a user meets it
# (title bar, whole captions, screenshots); its debug lines.
if(TARGET mainwindow)
  varotesk_add_qtest(tst_draw_filelist
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_draw_filelist.cpp
    LIBS mainwindow
    LABELS gui imagemagick)

  varotesk_add_qtest(tst_draw_window
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_draw_window.cpp ${CMAKE_CURRENT_LIST_DIR}/../windows/formshots.cpp
    LIBS mainwindow
    LABELS gui unit)
  target_include_directories(tst_draw_window PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../windows)

  varotesk_add_qtest(tst_draw_logging
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_draw_logging.cpp
    LIBS mainwindow
    LABELS gui imagemagick)
endif()
