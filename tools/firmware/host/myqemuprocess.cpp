/*
 * On Linux the forked child asks for SIGKILL when its parent thread ends.
 */
#include "myqemuprocess.h"

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif

MyQemuProcess::MyQemuProcess(QObject *parent)
    : QProcess(parent)
{
}

void MyQemuProcess::setupChildProcess()
{
#ifdef Q_OS_LINUX
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
}
