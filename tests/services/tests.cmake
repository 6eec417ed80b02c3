varotesk_add_qtest(tst_services
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_services.cpp
  LIBS online aitools networksupport Qt5::Gui
  LABELS network)
add_dependencies(tst_services varotesk-services)

varotesk_add_qtest(tst_localsetup
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_localsetup.cpp
  LIBS online networksupport
  LABELS network)
add_dependencies(tst_localsetup varotesk-services)

varotesk_add_qtest(tst_qttrust
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_qttrust.cpp
  LIBS online networksupport Qt5::Network
  LABELS network)
add_dependencies(tst_qttrust varotesk-services)

varotesk_add_qtest(tst_standin
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_standin.cpp
  LIBS online networksupport Qt5::Network
  LABELS network
  TIMEOUT 300)
add_dependencies(tst_standin varotesk-services)
