varotesk_add_qtest(tst_convertrunner
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_convertrunner.cpp
  LIBS imagejobs
  LABELS unit imagemagick)
