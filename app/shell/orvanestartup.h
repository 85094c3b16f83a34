#pragma once

// The whole program: start-up in normal or embedded mode, the event loop and the teardown.
// Returns the process exit code: 2 for a start-up failure before the application object
// exists, otherwise the event loop's result (0 also for a second start that handed its
// command line to the running instance).
int RunOrvane(int &argc, char **argv);
