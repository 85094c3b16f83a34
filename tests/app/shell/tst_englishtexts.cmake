# The demo project on the simulated target program, shown in English.
target_link_libraries(shell_tst_englishtexts PRIVATE orvane_simtarget_runner Qt5::Xml)
set_tests_properties(shell_tst_englishtexts PROPERTIES TIMEOUT 120)
target_compile_definitions(shell_tst_englishtexts PRIVATE
    SIMDEMO_ELF="${CMAKE_BINARY_DIR}/tools/simtarget/simdemo.elf"
    DEMO_DIR="${CMAKE_SOURCE_DIR}/resources/demo")
add_dependencies(shell_tst_englishtexts orvane_simdemo_elf)
