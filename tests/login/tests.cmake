add_library(loginsupport STATIC ${CMAKE_CURRENT_LIST_DIR}/loginfixture.cpp)
target_include_directories(loginsupport PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(loginsupport PUBLIC online networksupport Qt5::Core)

varotesk_add_qtest(tst_userservice
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_userservice.cpp
  LIBS loginsupport online networksupport Qt5::Concurrent
  LABELS network)
add_dependencies(tst_userservice varotesk-services)

varotesk_add_qtest(tst_qllq
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_qllq.cpp ${CMAKE_CURRENT_LIST_DIR}/../windows/formshots.cpp
  LIBS loginsupport online networksupport Qt5::Widgets PkgConfig::QRENCODE
  LABELS network gui)
target_include_directories(tst_qllq PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../windows)
add_dependencies(tst_qllq varotesk-services)
