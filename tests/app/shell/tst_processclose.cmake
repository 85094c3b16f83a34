# The full filesystem is a mount of the program's own, in a namespace not every system grants.
orvane_test_apart(shell_tst_processclose saveFailsOnAFullFilesystem)
