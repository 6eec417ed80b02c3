varotesk_add_qtest(tst_imageandwordthread
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_imageandwordthread.cpp ${CMAKE_CURRENT_LIST_DIR}/picturewordsfixture.cpp
  LIBS aitools networksupport
  LABELS network unit)
add_dependencies(tst_imageandwordthread varotesk-services)
