# The data folder's default lies beside the program: this test gets a folder of its own, so
# what it makes there is seen by no other program.
set_target_properties(utilbase_tst_functool PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/functool_bin)
