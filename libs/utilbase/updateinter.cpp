/*
 * Runs an external updater as a child process and turns its output into a call of FinishUpdate.
 * CheckUpdate works out the address, stops a run still in progress and starts a new one; getOutput
 * then parses what the process prints as it arrives. At most one process exists at a time, held in
 * m_process.
 */
#include "updateinter.h"

#include "pubactions.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QWidget>

namespace {

const char *const kUpdater = "vytupdate.exe";
// Used when the ini file names no "UPDATE"/"URL"; deployments set their server there.
const char *const kDefaultUpdateServer = "http://update.orvane.example:8085";

} // namespace

UpdateInter::UpdateInter(QWidget *parent)
    : m_parent(parent)
{
}

UpdateInter::~UpdateInter()
{
    StopProcess();
}

void UpdateInter::StopProcess()
{
    if (!m_process)
        return;
    // Disconnected first, because output arriving during the waits below would otherwise reach
    // FinishUpdate for a run being abandoned.
    m_process->disconnect(this);
    if (m_process->state() != QProcess::NotRunning) {
        // Asks the process to end, then forces it. Each wait blocks the calling thread for up to
        // one second, so two in all.
        m_process->terminate();
        if (!m_process->waitForFinished(1000)) {
            m_process->kill();
            m_process->waitForFinished(1000);
        }
    }
    delete m_process;
    m_process = nullptr;
}

QString UpdateInter::GetUrl(const QString &program, const QString &iniFile)
{
    QString name = program;
    // "tool.exe" becomes "tool", so the default address ends in "/api/files/tool.json".
    if (name.endsWith(QLatin1String(".exe")))
        name.chop(4);
    const QString def = QString::fromLatin1(kDefaultUpdateServer)
        + QStringLiteral("/api/files/") + name + QStringLiteral(".json");
    CPubActions pub(false);
    return pub.GetString(QStringLiteral("UPDATE"), QStringLiteral("URL"), def, iniFile);
}

void UpdateInter::CheckUpdate(const QString &program, const QString &iniFile,
                              const QString &third, bool flag)
{
    // Only the updater installed beside the program is trusted, never one in the
    // current directory.
    const QString updater =
        QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(kUpdater);
    if (!QFileInfo(updater).isFile()) {
        QMessageBox::warning(m_parent, tr("错误"),
                             QString::fromLatin1(kUpdater) + tr(" 未找到，无法检查更新!"));
        return;
    }

    // Passed as a list, so spaces in an argument need no quoting. The updater receives the values
    // in this order.
    const QStringList args{program, GetUrl(program, iniFile), third,
                           flag ? QStringLiteral("1") : QStringLiteral("0")};
    qDebug() << "UpdateInter args:" << args;

    StopProcess();
    m_process = new QProcess(this);
    // Standard error joins standard output, so getOutput reads both.
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    connect(m_process, &QProcess::readyRead, this, &UpdateInter::getOutput);
    m_process->start(updater, args);
}

void UpdateInter::FinishUpdate(bool, const QString &)
{
}

void UpdateInter::getOutput()
{
    if (!m_process)
        return;
    QByteArray bytes = m_process->readAll();
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    const QString text = QString::fromLocal8Bit(bytes);
    qDebug() << "UpdateInter get output: " << text;
    // Text without a '$' carries no verdict and is only logged.
    if (!text.contains(QLatin1Char('$')))
        return;
    // "success$done$" gives the status "success" and the message "done"; any other status counts
    // as a failure.
    const QString status = text.section(QLatin1Char('$'), 0, 0);
    const QString message = text.section(QLatin1Char('$'), 1, 1);
    FinishUpdate(status == QLatin1String("success"), message);
}
