# The second-instance test asks the running program over MCP whether it still answers.
target_link_libraries(shell_tst_secondinstance PRIVATE orvane_test_mcpclient)
# Starting the program as another user needs root.
orvane_test_apart(shell_tst_secondinstance ROOT twoUsersInstancesApart)
