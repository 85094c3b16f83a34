#include "pubactions.h"

#include "functool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace {

QString KeyOf(const QString &group, const QString &key)
{
    return QStringLiteral("%1/%2").arg(group, key);
}

// The file may come to hold an API key: create it for its owner only before QSettings
// writes to it (QSettings keeps the permissions of an existing file).
void CreatePrivateFile(const QString &path)
{
    if (QFileInfo::exists(path))
        return;
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace

CPubActions::CPubActions(bool useDataDir)
    : m_useDataDir(useDataDir)
{
}

CPubActions::~CPubActions()
{
    delete m_settings;
}

QString CPubActions::SettingDir() const
{
    return (m_useDataDir ? FuncTool::GetVYTDir() : FuncTool::GetAppDataDir())
        + QStringLiteral("ini/");
}

QString CPubActions::SettingFilePath(const QString &file) const
{
    if (QDir::isAbsolutePath(file))
        return file;
    return SettingDir() + file;
}

void CPubActions::CheckSettingFile(QString file)
{
    const QString path = SettingFilePath(file);
    const QString dir = QFileInfo(path).absolutePath();
    if (!QDir(dir).exists())
        QDir().mkpath(dir);

    if (m_settings && m_settings->fileName() == path)
        return;
    delete m_settings;
    CreatePrivateFile(path);
    m_settings = new QSettings(path, QSettings::IniFormat);
    m_settings->setIniCodec("UTF8");
}

int CPubActions::GetInt(const QString &group, const QString &key, int def, const QString &file)
{
    CheckSettingFile(file);
    return m_settings->value(KeyOf(group, key), def).toInt();
}

QString CPubActions::GetString(const QString &group, const QString &key, const QString &def,
                               const QString &file)
{
    CheckSettingFile(file);
    const QVariant v = m_settings->value(KeyOf(group, key), def);
    if (v.type() == QVariant::StringList)
        return v.toStringList().join(QLatin1Char(','));
    return v.toString();
}

QStringList CPubActions::GetStringList(const QString &group, const QString &key,
                                       const QStringList &def, const QString &file)
{
    CheckSettingFile(file);
    const QVariant v = m_settings->value(KeyOf(group, key));
    if (!v.isValid())
        return def;
    if (v.type() == QVariant::StringList)
        return v.toStringList();
    return QStringList{v.toString()};
}

QStringList CPubActions::GetKeys(const QString &group, const QString &file)
{
    CheckSettingFile(file);
    m_settings->beginGroup(group);
    const QStringList keys = m_settings->allKeys();
    m_settings->endGroup();
    return keys;
}

bool CPubActions::WriteInt(const QString &group, const QString &key, int value,
                           const QString &file)
{
    CheckSettingFile(file);
    m_settings->setValue(KeyOf(group, key), value);
    return true;
}

bool CPubActions::WriteString(const QString &group, const QString &key, const QString &value,
                              const QString &file)
{
    CheckSettingFile(file);
    m_settings->setValue(KeyOf(group, key), value);
    return true;
}

bool CPubActions::WriteStringList(const QString &group, const QString &key,
                                  const QStringList &value, const QString &file)
{
    CheckSettingFile(file);
    m_settings->setValue(KeyOf(group, key), value);
    return true;
}

void CPubActions::DeleteGroup(const QString &group, const QString &file)
{
    CheckSettingFile(file);
    m_settings->remove(group);
}

void CPubActions::DeleteItem(const QString &group, const QString &key, const QString &file)
{
    CheckSettingFile(file);
    m_settings->remove(KeyOf(group, key));
}

QDateTime CPubActions::GetLastModify(const QString &file)
{
    const QString path = QDir::isAbsolutePath(file)
        ? file : FuncTool::GetVYTDir() + QStringLiteral("ini/") + file;
    const QFileInfo info(path);
    if (!info.exists())
        return QDateTime();
    return info.lastModified();
}
