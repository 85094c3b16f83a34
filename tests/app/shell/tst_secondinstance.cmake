# The second-instance test asks the running program over MCP whether it still answers.
target_link_libraries(shell_tst_secondinstance PRIVATE orvane_test_mcpclient)
