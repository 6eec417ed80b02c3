varotesk_add_qtest(tst_drawform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_drawform.cpp ${CMAKE_CURRENT_LIST_DIR}/formshots.cpp
  LIBS mainwindow resources Qt5::Widgets
  LABELS gui unit)
# ui_draw.h comes from the mainwindow library.
set_target_properties(tst_drawform PROPERTIES AUTOUIC OFF)

varotesk_add_qtest(tst_jobwindows
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_jobwindows.cpp ${CMAKE_CURRENT_LIST_DIR}/formshots.cpp
  LIBS imagejobs Qt5::Widgets
  LABELS gui unit)

varotesk_add_qtest(tst_noticewindows
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_noticewindows.cpp ${CMAKE_CURRENT_LIST_DIR}/formshots.cpp
  LIBS imagejobs resources Qt5::Widgets
  LABELS gui unit)
