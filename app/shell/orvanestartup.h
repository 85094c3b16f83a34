#pragma once

// The whole program: start-up in normal or embedded mode, the event loop and the teardown.
// Returns the process exit code: 2 for a start-up failure before the application object
// exists, otherwise the event loop's result: 0, or MainWindow::EXIT_NOT_SAVED when a close
// without a user could not save the project. A second start that handed its command line to
// the running instance returns 0, one that could not returns 1.
int RunOrvane(int &argc, char **argv);
