varotesk_add_qtest(tst_wholefile
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_wholefile.cpp
  LIBS platform
  LABELS unit)
