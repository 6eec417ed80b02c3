# The single-instance guard in process, and the built program end to end under Xvfb.
varotesk_add_qtest(tst_singleinstance
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_singleinstance.cpp
  LIBS platform
  LABELS unit)

if(TARGET Varotesk)
  add_test(NAME varotesk_single_instance
    COMMAND ${VAROTESK_ISOLATED} xvfb-run -a -s "-screen 0 1280x900x24"
            ${CMAKE_CURRENT_LIST_DIR}/single_instance_e2e $<TARGET_FILE:Varotesk>)
  set_tests_properties(varotesk_single_instance PROPERTIES LABELS "e2e" TIMEOUT 120)
endif()

if(TARGET Varotesk)
  add_test(NAME varotesk_quiet_terminal
    COMMAND ${VAROTESK_ISOLATED} ${CMAKE_CURRENT_LIST_DIR}/quiet_terminal_e2e $<TARGET_FILE:Varotesk>)
  set_tests_properties(varotesk_quiet_terminal PROPERTIES LABELS "e2e" TIMEOUT 60)
endif()

if(TARGET Varotesk)
  add_test(NAME varotesk_teardown_guard
    COMMAND ${VAROTESK_ISOLATED} xvfb-run -a -s "-screen 0 1280x900x24"
            ${CMAKE_CURRENT_LIST_DIR}/teardown_guard_e2e $<TARGET_FILE:Varotesk>)
  set_tests_properties(varotesk_teardown_guard PROPERTIES LABELS "e2e" TIMEOUT 180)
endif()

if(TARGET Varotesk)
  add_test(NAME varotesk_termination_signals
    COMMAND ${VAROTESK_ISOLATED} ${CMAKE_CURRENT_LIST_DIR}/termination_signals_e2e $<TARGET_FILE:Varotesk>)
  set_tests_properties(varotesk_termination_signals PROPERTIES LABELS "e2e" TIMEOUT 180)
endif()

if(TARGET Varotesk)
  add_test(NAME varotesk_stale_work_folders
    COMMAND ${VAROTESK_ISOLATED} ${CMAKE_CURRENT_LIST_DIR}/stale_work_folders_e2e $<TARGET_FILE:Varotesk>)
  set_tests_properties(varotesk_stale_work_folders PROPERTIES LABELS "e2e" TIMEOUT 180)
endif()

if(TARGET Varotesk)
  add_test(NAME varotesk_signal_in_teardown
    COMMAND ${VAROTESK_ISOLATED} ${CMAKE_CURRENT_LIST_DIR}/signal_in_teardown_e2e $<TARGET_FILE:Varotesk>)
  set_tests_properties(varotesk_signal_in_teardown PROPERTIES LABELS "e2e" TIMEOUT 180)
endif()
