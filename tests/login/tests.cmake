add_library(loginsupport STATIC ${CMAKE_CURRENT_LIST_DIR}/loginfixture.cpp)
target_include_directories(loginsupport PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(loginsupport PUBLIC online networksupport Qt5::Core)

varotesk_add_qtest(tst_userservice
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_userservice.cpp
  LIBS loginsupport online networksupport Qt5::Concurrent
  LABELS network)
add_dependencies(tst_userservice varotesk-services)
