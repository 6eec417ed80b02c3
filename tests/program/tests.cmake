# The built program, end to end under Xvfb.
if(TARGET Varotesk)
  add_test(NAME varotesk_single_instance
    COMMAND ${VAROTESK_ISOLATED} xvfb-run -a -s "-screen 0 1280x900x24"
            ${CMAKE_CURRENT_LIST_DIR}/single_instance_e2e $<TARGET_FILE:Varotesk>)
  set_tests_properties(varotesk_single_instance PROPERTIES LABELS "e2e" TIMEOUT 120)
endif()
