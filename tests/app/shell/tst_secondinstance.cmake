# The second-instance test asks the running program over MCP whether it still answers.
target_include_directories(shell_tst_secondinstance PRIVATE ${CMAKE_SOURCE_DIR}/tests/app/mcp_service)
