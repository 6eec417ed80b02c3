# Hostile input through the image jobs: names the converter would read as patterns, a
# full disk, pictures whose header claims a huge size, multi-image sources, and the
# converter's messages under another locale; files that are no regular files.
varotesk_add_qtest(tst_hostilenames
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_hostilenames.cpp ${CMAKE_CURRENT_LIST_DIR}/hostilejobs.h
  LIBS imagejobs
  LABELS imagemagick)

varotesk_add_qtest(tst_fulldisk
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_fulldisk.cpp ${CMAKE_CURRENT_LIST_DIR}/hostilejobs.h
  LIBS imagejobs
  LABELS imagemagick)

varotesk_add_qtest(tst_pixelbombs
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_pixelbombs.cpp ${CMAKE_CURRENT_LIST_DIR}/hostilejobs.h
          ${CMAKE_CURRENT_LIST_DIR}/pixelbombs.h
  LIBS imagejobs
  LABELS unit)

varotesk_add_qtest(tst_multiimage
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_multiimage.cpp ${CMAKE_CURRENT_LIST_DIR}/hostilejobs.h
  LIBS imagejobs
  LABELS imagemagick)

varotesk_add_qtest(tst_convertermessages
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_convertermessages.cpp ${CMAKE_CURRENT_LIST_DIR}/hostilejobs.h
  LIBS imagejobs
  LABELS gui imagemagick)

if(TARGET mainwindow)
  varotesk_add_qtest(tst_specialfiles
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_specialfiles.cpp ${CMAKE_CURRENT_LIST_DIR}/hostilejobs.h
    LIBS mainwindow
    LABELS gui imagemagick)
endif()
