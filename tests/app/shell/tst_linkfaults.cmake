# The real main window against the simulated target program behind a proxy that misbehaves.
target_link_libraries(shell_tst_linkfaults PRIVATE orvane_simtarget_runner orvane_simtarget_core orvane_fault_proxy orvane_test_mcpclient)
set_tests_properties(shell_tst_linkfaults PROPERTIES TIMEOUT 240)
