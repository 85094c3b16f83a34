# A trigger capture in the real main window against the simulated target program, whose model
# file gives the variables.
target_link_libraries(shell_tst_triggercapture PRIVATE orvane_simtarget_runner orvane_simtarget_core)
set_tests_properties(shell_tst_triggercapture PROPERTIES TIMEOUT 180)
target_compile_definitions(shell_tst_triggercapture PRIVATE SIMDEMO_ELF="${CMAKE_BINARY_DIR}/tools/simtarget/simdemo.elf")
add_dependencies(shell_tst_triggercapture orvane_simdemo_elf)
