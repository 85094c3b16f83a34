# The program as a process against the simulated target program behind a proxy that holds
# replies back and loses acknowledgements or write requests.
target_link_libraries(shell_tst_slowlink PRIVATE orvane_simtarget_runner orvane_simtarget_core
                      orvane_fault_proxy orvane_test_mcpclient)
set_tests_properties(shell_tst_slowlink PROPERTIES TIMEOUT 600)
