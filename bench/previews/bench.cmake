if(TARGET mainwindow)
  add_executable(bench_previews ${CMAKE_CURRENT_LIST_DIR}/bench_previews.cpp)
  target_link_libraries(bench_previews PRIVATE mainwindow testsupport)
  # The form header comes from the main window library.
  set_target_properties(bench_previews PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench AUTOUIC OFF)
endif()

if(TARGET mainwindow)
  add_executable(bench_addlarge ${CMAKE_CURRENT_LIST_DIR}/bench_addlarge.cpp)
  target_link_libraries(bench_addlarge PRIVATE mainwindow testsupport)
  set_target_properties(bench_addlarge PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench AUTOUIC OFF)
endif()
