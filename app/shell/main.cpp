/*
 * Passes the process arguments to RunOrvane and returns its result as exit status.
 */
#include "orvanestartup.h"

int main(int argc, char *argv[])
{
    return RunOrvane(argc, argv);
}
