/*
 * Reads and writes the MCP section of the settings file. Each accessor opens a short-lived
 * CPubActions on m_file, so this object caches no value. ApiKey does more than read: it creates a
 * missing key, reports why one is unsaved, and restricts the file's access on each call.
 */
#include "mcpsettings.h"

#include "apppaths.h"
#include "pubactions.h"
#include "settingsfile.h"

#include <QRandomGenerator>

namespace {

const QString kMcpGroup = QStringLiteral("MCP");
const QString kEnable = QStringLiteral("ENA");
const QString kPort = QStringLiteral("PORT");
const QString kApiKey = QStringLiteral("APIKEY");
const QString kAuth = QStringLiteral("AUTH");

} // namespace

CMcpSettings::CMcpSettings(const QString &file) : m_file(file.isEmpty() ? GetIniFile() : file)
{
}

QString CMcpSettings::FilePath() const
{
    return CPubActions(false).SettingFilePath(m_file);
}

bool CMcpSettings::IsEnabled() const
{
    CPubActions settings(false);
    // Only 1 means on; a stored 0 or 2 both read as off.
    return settings.GetInt(kMcpGroup, kEnable, DEFAULT_ENABLE, m_file) == 1;
}

int CMcpSettings::Port() const
{
    CPubActions settings(false);
    return settings.GetInt(kMcpGroup, kPort, DEFAULT_PORT, m_file);
}

bool CMcpSettings::IsAuthRequired() const
{
    CPubActions settings(false);
    return settings.GetInt(kMcpGroup, kAuth, DEFAULT_AUTH, m_file) == 1;
}

void CMcpSettings::SetEnabled(bool enabled)
{
    CPubActions settings(false);
    settings.WriteInt(kMcpGroup, kEnable, enabled ? 1 : 0, m_file);
}

void CMcpSettings::SetPort(int port)
{
    CPubActions settings(false);
    settings.WriteInt(kMcpGroup, kPort, port, m_file);
}

QString CMcpSettings::ApiKey(QString *unsaved)
{
    QString key;
    QString failure;
    {
        // The inner block ends this object before the file's state is queried and its access
        // restricted below.
        CPubActions settings(false);
        key = settings.GetString(kMcpGroup, kApiKey, QString(), m_file);
        if (key.isEmpty()) {
            key = NewApiKey();
            if (!settings.WriteString(kMcpGroup, kApiKey, key, m_file))
                failure = settings.LastError();
        }
    }
    // A key made earlier in this run that never reached the file is as unsaved as a new one.
    if (failure.isEmpty())
        failure = UnsavedReason();
    if (unsaved)
        *unsaved = failure;
    // Comes after the write so that a file created by it is covered too.
    CSettingsFile::RestrictToOwner(FilePath());
    return key;
}

QString CMcpSettings::UnsavedReason() const
{
    const QString path = FilePath();
    const QString refusal = CSettingsFile::Refusal(path);
    // A refusal takes precedence; the write failure is looked up only without one.
    return refusal.isEmpty() ? CSettingsFile::WriteFailure(path) : refusal;
}

QString CMcpSettings::NewApiKey()
{
    // 16 bytes make 4 words and 32 hexadecimal digits. KEY_BYTES must stay a multiple of 4: with
    // 18 the array would still have 4 words, yet 18 bytes would be read from it.
    quint32 words[KEY_BYTES / sizeof(quint32)];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), KEY_BYTES).toHex());
}
