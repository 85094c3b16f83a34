# The trigger capture window on the engine's road to the simulated target program.
target_link_libraries(capture_tst_triggerroad PRIVATE orvane_engine_host orvane_simtarget_core orvane_simtarget_runner)
set_tests_properties(capture_tst_triggerroad PROPERTIES TIMEOUT 120)
