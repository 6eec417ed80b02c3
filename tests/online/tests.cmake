varotesk_add_qtest(tst_httpclient
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_httpclient.cpp
  LIBS online networksupport
  LABELS network)
add_dependencies(tst_httpclient varotesk-services)

varotesk_add_qtest(tst_devicecode
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_devicecode.cpp
  LIBS online
  LABELS unit)

varotesk_add_qtest(tst_boundedanswers
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_boundedanswers.cpp
  LIBS aitools online networksupport
  LABELS network
  TIMEOUT 300)
add_dependencies(tst_boundedanswers varotesk-services)
