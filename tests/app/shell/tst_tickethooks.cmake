# The ticket hooks on the engine's road to the simulated MCU behind the J-Link adaptor, with
# the command console of the capture tests' target.
target_link_libraries(shell_tst_tickethooks PRIVATE orvane_engine_host orvane_simtarget_core probe_sim)
target_include_directories(shell_tst_tickethooks PRIVATE ${CMAKE_SOURCE_DIR}/tests/app/capture)
set_tests_properties(shell_tst_tickethooks PROPERTIES TIMEOUT 120)
