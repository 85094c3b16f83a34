/*
 * Runs two kinds of helper process for the tests: the simulated target and a socat pair of
 * pseudo-terminals. Starting the target means polling what it prints until a line says that it
 * serves; the port and the variable addresses are then parsed from that same text. Collect gathers
 * the text in m_output for both Start and Output, and a new Start throws it away. Both classes end
 * their process through one kill-and-wait helper, also from their destructors.
 */
#include "simtargetrunner.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

void EndProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.kill();
    process.waitForFinished(3000);
}

} // namespace

CSimTargetRunner::CSimTargetRunner()
{
    // Standard error joins the same text, so a refusal by the target ends up in Start's error
    // message.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

CSimTargetRunner::~CSimTargetRunner()
{
    Stop();
}

QString CSimTargetRunner::Program()
{
    return QStringLiteral(ORVANE_SIMTARGET_PATH);
}

bool CSimTargetRunner::Start(const QStringList &arguments, QString &error, int timeoutMs)
{
    Stop();
    m_output.clear();
    m_addresses.clear();
    m_port = 0;
    m_process.start(Program(), arguments);
    if (!m_process.waitForStarted(timeoutMs)) {
        error = QStringLiteral("cannot start %1: %2").arg(Program(), m_process.errorString());
        return false;
    }
    static const QRegularExpression ready(QStringLiteral(
        "^simtarget: (listening on \\S+:(\\d+)|connecting to |serial )"), QRegularExpression::MultilineOption);
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        Collect();
        const QRegularExpressionMatch match = ready.match(QString::fromUtf8(m_output));
        if (match.hasMatch()) {
            m_port = quint16(match.captured(2).toUInt());
            // A line such as "0x2000070c 4 4@4 g_status.level unsigned int" gives g_status.level
            // at 0x2000070c. This is done once, so the variables have to be there by the time the
            // ready line is seen.
            static const QRegularExpression symbol(QStringLiteral("^0x([0-9a-f]{8}) \\d+ \\S+ (\\S+) "),
                                                   QRegularExpression::MultilineOption);
            auto it = symbol.globalMatch(QString::fromUtf8(m_output));
            while (it.hasNext()) {
                const QRegularExpressionMatch m = it.next();
                m_addresses.insert(m.captured(2), m.captured(1).toUInt(nullptr, 16));
            }
            return true;
        }
        if (m_process.state() == QProcess::NotRunning)
            break;
        m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    }
    error = QStringLiteral("the simulated target did not come up: %1").arg(QString::fromUtf8(m_output));
    Stop();
    return false;
}

void CSimTargetRunner::Stop()
{
    EndProcess(m_process);
}

bool CSimTargetRunner::IsRunning() const
{
    return m_process.state() == QProcess::Running;
}

QString CSimTargetRunner::Output()
{
    Collect();
    return QString::fromUtf8(m_output);
}

void CSimTargetRunner::Collect()
{
    // readAll hands over only what QProcess has already taken in, which happens while events run
    // or in a waitFor call. A caller waiting for some text has to poll with events running.
    m_output += m_process.readAll();
}

CPtyPair::CPtyPair() = default;

CPtyPair::~CPtyPair()
{
    Kill();
}

QString CPtyPair::MissingPrerequisites()
{
    if (QStandardPaths::findExecutable(QStringLiteral("socat")).isEmpty())
        return QStringLiteral("socat is not installed");
    return QString();
}

bool CPtyPair::Start(QString &error)
{
    if (!m_dir.isValid()) {
        error = QStringLiteral("no temporary folder");
        return false;
    }
    // Shared by all objects, so a second Start gets new link names and cannot mistake an old link
    // for its own.
    static int pairs = 0;
    ++pairs;
    m_first = m_dir.filePath(QStringLiteral("first%1").arg(pairs));
    m_second = m_dir.filePath(QStringLiteral("second%1").arg(pairs));
    m_socat.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_socat.start(QStringLiteral("socat"), {QStringLiteral("pty,raw,echo=0,link=") + m_first,
                                            QStringLiteral("pty,raw,echo=0,link=") + m_second});
    if (!m_socat.waitForStarted(3000)) {
        error = QStringLiteral("cannot start socat: %1").arg(m_socat.errorString());
        return false;
    }
    // socat makes the links once both terminals exist; it prints nothing on the way.
    const QDeadlineTimer deadline(5000);
    while (!(QFileInfo::exists(m_first) && QFileInfo::exists(m_second))) {
        // waitForFinished is also the 10 ms pause between looks; it returns true early when socat
        // exits, which ends the wait.
        if (deadline.hasExpired() || m_socat.waitForFinished(10)) {
            error = QStringLiteral("socat made no pty pair");
            Kill();
            return false;
        }
    }
    return true;
}

void CPtyPair::Kill()
{
    EndProcess(m_socat);
}
