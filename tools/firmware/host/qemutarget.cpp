/*
 * Runs qemu-system-arm as a child process and reports success once its output shows that the UART
 * socket listens. Start makes up to START_ATTEMPTS tries, each on a newly picked port and all
 * within one time budget; StartOnce launches the process and watches its output, and Stop cleans
 * up between tries. A null m_process means there is no emulator, and the ports are set only after
 * a successful try. The log outlives the process, so a failure can still be explained after Stop.
 */
#include "qemutarget.h"

#include "myqemuprocess.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QHostAddress>
#include <QStandardPaths>
#include <QTcpServer>

namespace {

// QEMU prints this on stderr once its server socket listens.
const QByteArray LISTENING_TEXT = "waiting for connection";
const int START_ATTEMPTS = 5;

// A port that was free a moment ago; the emulator may still lose it to another process, so
// Start retries with a new one.
quint16 PickFreePort()
{
    QTcpServer probe;
    // Port 0 lets the system choose; the probe closes on return, which frees the port for the
    // emulator.
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

} // namespace

CQemuTarget::CQemuTarget() = default;

CQemuTarget::~CQemuTarget()
{
    Stop();
}

QString CQemuTarget::QemuProgram()
{
    return QStandardPaths::findExecutable(QStringLiteral("qemu-system-arm"));
}

QString CQemuTarget::DefaultFirmwareElf()
{
    QString path = qEnvironmentVariable("ORVANE_FIRMWARE_ELF");
    // The built-in path is used only when the variable is empty. A variable naming a file that
    // does not exist gives an empty result, not the built-in image.
    if (path.isEmpty())
        path = QStringLiteral(ORVANE_FIRMWARE_ELF_PATH);
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return QString();
    return path;
}

QString CQemuTarget::MissingPrerequisites()
{
    if (QemuProgram().isEmpty())
        return QStringLiteral("qemu-system-arm is not installed");
    if (DefaultFirmwareElf().isEmpty())
        return QStringLiteral("the test firmware was not built (arm-none-eabi-gcc missing?)");
    return QString();
}

bool CQemuTarget::Start(const QString &elfPath, QString &error, int timeoutMs)
{
    Stop();
    if (QemuProgram().isEmpty()) {
        error = QStringLiteral("qemu-system-arm is not installed");
        return false;
    }
    if (!QFileInfo(elfPath).isFile()) {
        error = QStringLiteral("firmware image %1 not found").arg(elfPath);
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    for (int attempt = 0; attempt < START_ATTEMPTS; ++attempt) {
        const quint16 port = PickFreePort();
        // The tries share timeoutMs: if the first uses 4000 of 15000 ms, the second gets at most
        // 11000.
        const int left = timeoutMs - int(timer.elapsed());
        if (port == 0) {
            error = QStringLiteral("no free TCP port on 127.0.0.1");
            return false;
        }
        if (left <= 0)
            break;
        if (StartOnce(elfPath, port, left, error))
            return true;
        Stop();
    }
    if (error.isEmpty())
        error = QStringLiteral("qemu-system-arm did not start within %1 ms").arg(timeoutMs);
    return false;
}

bool CQemuTarget::StartOnce(const QString &elfPath, quint16 port, int timeoutMs, QString &error)
{
    m_log.clear();
    // It has no parent object, so Stop must delete it. After a false return from here on, Start
    // calls Stop, which does that.
    m_process = new MyQemuProcess;
    // readAll reads standard output by default, so without merging the listening text on stderr
    // would not reach m_log.
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    // nodelay: the UART sends byte by byte, and Nagle's algorithm would hold each reply
    // until the client's delayed acknowledgement.
    QStringList args = {
        QStringLiteral("-M"), QStringLiteral("mps2-an385"),
        QStringLiteral("-nographic"),
        QStringLiteral("-monitor"), QStringLiteral("none"),
        QStringLiteral("-kernel"), elfPath,
        QStringLiteral("-serial"),
        QStringLiteral("tcp:127.0.0.1:%1,server=on,wait=on,nodelay=on").arg(port),
    };
    const quint16 gdbPort = m_gdbStub ? PickFreePort() : 0;
    // The first probe has already released its port, so the second may be given the same number.
    if (m_gdbStub && (gdbPort == 0 || gdbPort == port)) {
        error = QStringLiteral("no second free TCP port on 127.0.0.1");
        return false;
    }
    if (m_gdbStub)
        args << QStringLiteral("-gdb") << QStringLiteral("tcp:127.0.0.1:%1").arg(gdbPort);
    m_process->start(QemuProgram(), args);
    if (!m_process->waitForStarted(timeoutMs)) {
        error = QStringLiteral("qemu-system-arm failed to start: %1").arg(m_process->errorString());
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    while (!m_log.contains(LISTENING_TEXT)) {
        const int left = timeoutMs - int(timer.elapsed());
        if (m_process->state() != QProcess::Running || left <= 0) {
            // Takes in the last output, so that the error carries the emulator's own reason for
            // exiting.
            m_log += m_process->readAll();
            error = QStringLiteral("qemu-system-arm did not listen on port %1: %2")
                        .arg(port)
                        .arg(QString::fromLocal8Bit(m_log).trimmed());
            return false;
        }
        // Waits in slices of at most 200 ms, so that the loop rechecks the process state and the
        // time left even when nothing is printed.
        m_process->waitForReadyRead(qMin(left, 200));
        m_log += m_process->readAll();
    }
    m_port = port;
    m_gdbPort = gdbPort;
    return true;
}

qint64 CQemuTarget::ProcessId() const
{
    return m_process ? m_process->processId() : 0;
}

void CQemuTarget::Stop()
{
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
    // The remaining output has to be read before the process object, which buffers it, is deleted.
    m_log += m_process->readAll();
    delete m_process;
    m_process = nullptr;
    m_port = 0;
    m_gdbPort = 0;
}

QString CQemuTarget::Log() const
{
    if (m_process)
        m_log += m_process->readAll();
    return QString::fromLocal8Bit(m_log);
}
