varotesk_add_qtest(tst_imageandwordthread
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_imageandwordthread.cpp ${CMAKE_CURRENT_LIST_DIR}/picturewordsfixture.cpp
  LIBS aitools networksupport
  LABELS network unit)
add_dependencies(tst_imageandwordthread varotesk-services)

varotesk_add_qtest(tst_imageandwordinit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_imageandwordinit.cpp ${CMAKE_CURRENT_LIST_DIR}/picturewordsfixture.cpp
  LIBS aitools networksupport
  LABELS network unit imagemagick)
add_dependencies(tst_imageandwordinit varotesk-services)

varotesk_add_qtest(tst_imageandwordbutton
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_imageandwordbutton.cpp
  LIBS aitools Qt5::Widgets
  LABELS gui unit)

varotesk_add_qtest(tst_imageandword
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_imageandword.cpp ${CMAKE_CURRENT_LIST_DIR}/picturewordsfixture.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../windows/formshots.cpp
  LIBS aitools networksupport Qt5::Widgets
  LABELS gui network imagemagick)
target_include_directories(tst_imageandword PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../windows)
add_dependencies(tst_imageandword varotesk-services)
