# The host services against the fake AI desktop host of the embedded tests.
target_link_libraries(shell_tst_hostservices PRIVATE orvane_test_embeddedhost)
