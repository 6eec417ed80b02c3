varotesk_add_qtest(tst_addfilethread
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_addfilethread.cpp
  LIBS imagejobs
  LABELS unit)
varotesk_add_qtest(tst_compressedsize
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_compressedsize.cpp
  LIBS imagejobs
  LABELS unit imagemagick)
varotesk_add_qtest(tst_icondraw
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_icondraw.cpp
  LIBS imagejobs
  LABELS gui imagemagick)
varotesk_add_qtest(tst_uprightreading
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_uprightreading.cpp
  LIBS imagejobs
  LABELS unit imagemagick)
