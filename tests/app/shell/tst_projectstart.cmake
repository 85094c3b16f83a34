# Every case starts the program, some two of them, on files of up to 60 MB: a long run on a
# busy machine.
set_tests_properties(shell_tst_projectstart PROPERTIES TIMEOUT 1200)
