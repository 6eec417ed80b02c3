# Beautify filters and watermarks.
add_library(effectstestsupport STATIC ${CMAKE_CURRENT_LIST_DIR}/effectsjob.cpp)
target_include_directories(effectstestsupport PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(effectstestsupport PUBLIC testsupport imagejobs Qt5::Gui)

varotesk_add_qtest(tst_beautify
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_beautify.cpp
  LIBS effectstestsupport
  LABELS unit imagemagick)

varotesk_add_qtest(tst_watermark
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_watermark.cpp
  LIBS effectstestsupport
  LABELS unit)

varotesk_add_qtest(tst_watermarkpixels
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_watermarkpixels.cpp
  LIBS effectstestsupport
  LABELS imagemagick)

varotesk_add_qtest(tst_orientedfixtures
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_orientedfixtures.cpp
  LIBS testsupport
  LABELS unit imagemagick)

varotesk_add_qtest(tst_colourspaces
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_colourspaces.cpp
  LIBS effectstestsupport
  LABELS imagemagick)
