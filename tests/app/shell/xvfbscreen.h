#pragma once

// An X server of the test's own (Xvfb) with one screen of a given size, for tests that need a
// real screen of that size: the offscreen platform has only 800 x 600. Started before the
// application object, ended with the object, and also when the test process ends without
// destroying it (-functions, a crash, a kill). Display() is empty when Xvfb is missing or did not
// come up; Why() says why.
#include <QApplication>
#include <QByteArray>
#include <QSize>
#include <QStandardPaths>
#include <QString>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

class XvfbScreen
{
public:
    explicit XvfbScreen(const QSize &size)
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (program.isEmpty()) {
            m_why = QStringLiteral("Xvfb is not installed");
            return;
        }
        int fds[2];
        if (pipe(fds) != 0) {
            m_why = QStringLiteral("no pipe for Xvfb");
            return;
        }
        const QByteArray path = program.toLocal8Bit();
        const QByteArray fd = QByteArray::number(fds[1]);
        const QByteArray screen = QByteArray::number(size.width()) + 'x' + QByteArray::number(size.height()) + "x24";
        const pid_t parent = getpid();
        m_pid = fork();
        if (m_pid == 0) {
            if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent)
                _exit(126);
            close(fds[0]);
            const int null = open("/dev/null", O_RDWR);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            execl(path.constData(), path.constData(), "-displayfd", fd.constData(), "-screen", "0",
                  screen.constData(), "-nolisten", "tcp", static_cast<char *>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        if (m_pid < 0) {
            close(fds[0]);
            m_why = QStringLiteral("Xvfb did not start");
            return;
        }
        // The server writes its display number and a line end once it accepts clients.
        QByteArray number;
        pollfd wait{fds[0], POLLIN, 0};
        char c = 0;
        while (poll(&wait, 1, 30000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (c != '\n' || number.isEmpty()) {
            m_why = QStringLiteral("Xvfb gave no display");
            return;
        }
        m_display = QStringLiteral(":") + QString::fromLatin1(number);
    }

    ~XvfbScreen()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            while (waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }

    XvfbScreen(const XvfbScreen &) = delete;
    XvfbScreen &operator=(const XvfbScreen &) = delete;

    QString Display() const { return m_display; }
    QString Why() const { return m_why; }

private:
    pid_t m_pid = -1;
    QString m_display;
    QString m_why;
};

// main of a test whose object takes the screen: the application on an X server of that size when
// Xvfb came up, else on the platform the test was started with.
template <class Test>
int ExecOnXvfb(const QSize &size, int argc, char **argv)
{
    XvfbScreen screen(size);
    if (!screen.Display().isEmpty()) {
        qputenv("DISPLAY", screen.Display().toLocal8Bit());
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    QApplication app(argc, argv);
    Test test(screen);
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
