add_executable(bench_imagejobs ${CMAKE_CURRENT_LIST_DIR}/bench_imagejobs.cpp)
target_link_libraries(bench_imagejobs PRIVATE imagejobs testsupport)
set_target_properties(bench_imagejobs PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
