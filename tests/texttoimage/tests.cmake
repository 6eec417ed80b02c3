# Text-to-image: generation thread, history, page and result windows.
add_library(texttoimagesupport STATIC
  ${CMAKE_CURRENT_LIST_DIR}/generationstandin.cpp)
target_include_directories(texttoimagesupport PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(texttoimagesupport PUBLIC networksupport online Qt5::Core)

varotesk_add_qtest(tst_generationthread
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_generationthread.cpp
  LIBS aitools texttoimagesupport
  LABELS network imagemagick
  TIMEOUT 300)
add_dependencies(tst_generationthread varotesk-services fakeconvert)

varotesk_add_qtest(tst_generationhistory
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_generationhistory.cpp
  LIBS aitools texttoimagesupport
  LABELS unit
  TIMEOUT 120)

varotesk_add_qtest(tst_resultwindows
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_resultwindows.cpp ${CMAKE_CURRENT_LIST_DIR}/../windows/formshots.cpp
  LIBS aitools texttoimagesupport Qt5::Widgets
  LABELS gui unit
  TIMEOUT 120)
target_include_directories(tst_resultwindows PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../windows)

varotesk_add_qtest(tst_wordtoimage
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_wordtoimage.cpp ${CMAKE_CURRENT_LIST_DIR}/../windows/formshots.cpp
  LIBS aitools texttoimagesupport Qt5::Widgets
  LABELS gui network
  TIMEOUT 300)
target_include_directories(tst_wordtoimage PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../windows)
add_dependencies(tst_wordtoimage varotesk-services fakeconvert)
