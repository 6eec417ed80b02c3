varotesk_add_qtest(tst_convertrunner
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_convertrunner.cpp
  LIBS imagejobs
  LABELS unit imagemagick)

varotesk_add_qtest(tst_uniqueoutputpath
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_uniqueoutputpath.cpp
  LIBS imagejobs
  LABELS unit)

varotesk_add_qtest(tst_jobsteps
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_jobsteps.cpp ${CMAKE_CURRENT_LIST_DIR}/jobtestsupport.h
  LIBS imagejobs
  LABELS unit)

varotesk_add_qtest(tst_jobloop
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_jobloop.cpp ${CMAKE_CURRENT_LIST_DIR}/jobtestsupport.h
  LIBS imagejobs
  LABELS unit)

varotesk_add_qtest(tst_realconvert
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_realconvert.cpp ${CMAKE_CURRENT_LIST_DIR}/jobtestsupport.h
  LIBS imagejobs
  LABELS imagemagick)

varotesk_add_qtest(tst_transparency
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_transparency.cpp ${CMAKE_CURRENT_LIST_DIR}/jobtestsupport.h
  LIBS imagejobs
  LABELS imagemagick)

varotesk_add_qtest(tst_shownpicture
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_shownpicture.cpp ${CMAKE_CURRENT_LIST_DIR}/jobtestsupport.h
  LIBS imagejobs testsupport
  LABELS imagemagick)
