# The updater is looked up beside the program: this test gets a folder of its own, so the
# script it installs there as the updater is seen by no other program.
set_target_properties(utilbase_tst_updateinter PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/updateinter_bin)
