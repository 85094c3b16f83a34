#include "mcpsettings.h"

#include "apppaths.h"
#include "pubactions.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace {

const QString kGroup = QStringLiteral("MCP");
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
    return settings.GetInt(kGroup, kEnable, DEFAULT_ENABLE, m_file) == 1;
}

int CMcpSettings::Port() const
{
    CPubActions settings(false);
    return settings.GetInt(kGroup, kPort, DEFAULT_PORT, m_file);
}

bool CMcpSettings::IsAuthRequired() const
{
    CPubActions settings(false);
    return settings.GetInt(kGroup, kAuth, DEFAULT_AUTH, m_file) == 1;
}

void CMcpSettings::SetEnabled(bool enabled)
{
    CPubActions settings(false);
    settings.WriteInt(kGroup, kEnable, enabled ? 1 : 0, m_file);
}

void CMcpSettings::SetPort(int port)
{
    CPubActions settings(false);
    settings.WriteInt(kGroup, kPort, port, m_file);
}

QString CMcpSettings::ApiKey()
{
    QString key;
    {
        CPubActions settings(false);
        key = settings.GetString(kGroup, kApiKey, QString(), m_file);
        if (key.isEmpty()) {
            key = NewApiKey();
            settings.WriteString(kGroup, kApiKey, key, m_file);
        }
    }
    RestrictFile();
    return key;
}

QString CMcpSettings::NewApiKey()
{
    quint32 words[KEY_BYTES / sizeof(quint32)];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), KEY_BYTES).toHex());
}

void CMcpSettings::RestrictFile() const
{
    // A settings file that existed before the key was written keeps its old permissions
    // unless they are narrowed here.
    const QString path = FilePath();
    if (QFileInfo::exists(path))
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}
