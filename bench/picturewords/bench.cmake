if(TARGET aitools AND TARGET networksupport)
  add_executable(bench_picturewords ${CMAKE_CURRENT_LIST_DIR}/bench_picturewords.cpp
                 ${CMAKE_SOURCE_DIR}/tests/picturewords/picturewordsfixture.cpp)
  target_include_directories(bench_picturewords PRIVATE ${CMAKE_SOURCE_DIR}/tests/picturewords)
  target_link_libraries(bench_picturewords PRIVATE aitools networksupport testsupport)
  set_target_properties(bench_picturewords PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench AUTOUIC OFF)
  add_dependencies(bench_picturewords varotesk-services)
endif()
