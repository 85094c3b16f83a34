/*
 * Serves ini settings from a private copy of the file and sends changes back to the file itself.
 * The accessors first call CheckSettingFile, which makes m_settings, m_path and m_scratch stand
 * for the named file. The writing and deleting calls then go through Store, which changes the open
 * copy, repeats the change on a fresh copy of the file's present text and passes the result to
 * CSettingsFile::Write. An object holds one file open at a time, so naming another drops the
 * first.
 */
#include "pubactions.h"

#include "functool.h"
#include "settingsfile.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

namespace {

QString KeyOf(const QString &group, const QString &key)
{
    // Both parts are filled in by one arg call, so a "%2" inside the group name stays as it is:
    // "net" and "port" give "net/port".
    return QStringLiteral("%1/%2").arg(group, key);
}

// The copies QSettings works on: a folder only the user may enter, in the per-user run-time
// folder when there is one, removed when the process ends.
QString ScratchFolder()
{
    static const QTemporaryDir folder([]() -> QString {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        const QString base = !runtime.isEmpty() && QFileInfo(runtime).isDir() ? runtime : QDir::tempPath();
        return base + QStringLiteral("/orvane-settings-XXXXXX");
    }());
    return folder.isValid() ? folder.path() : QString();
}

// A new copy holding text; never a name used before in this process, so that no settings
// object QSettings keeps in its cache stands for it. Empty when none could be made.
QString NewScratch(const QByteArray &text)
{
    static QAtomicInteger<quint64> counter;
    const QString folder = ScratchFolder();
    if (folder.isEmpty())
        return QString();
    const QString path = QStringLiteral("%1/%2.ini").arg(folder).arg(counter.fetchAndAddRelaxed(1));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(text) != text.size()) {
        file.remove();
        return QString();
    }
    return path;
}

void RemoveScratch(const QString &path)
{
    if (!path.isEmpty()) {
        QFile::remove(path);
        // QSettings locks an ini file through a file of this name beside it.
        QFile::remove(path + QStringLiteral(".lock"));
    }
}

QSettings *OpenSettings(const QString &scratch)
{
    auto *settings = new QSettings(scratch, QSettings::IniFormat);
    // Set before the first value is read, so that non-ASCII text is decoded as UTF-8.
    settings->setIniCodec("UTF8");
    return settings;
}

// One read, change and replacement of a settings file at a time in this process.
QMutex g_storeMutex;

} // namespace

CPubActions::CPubActions(bool useDataDir)
    : m_useDataDir(useDataDir)
{
}

CPubActions::~CPubActions()
{
    Drop();
}

void CPubActions::Drop()
{
    // The settings object goes first: its destructor still writes pending changes to the scratch
    // file, which would bring a removed file back.
    delete m_settings;
    m_settings = nullptr;
    RemoveScratch(m_scratch);
    m_scratch.clear();
    m_path.clear();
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
    // While the same file is named, its text is not read again, so a change made to it by someone
    // else stays unseen until another file has been opened in between.
    if (m_settings && m_path == path)
        return;
    Drop();
    const QString dir = QFileInfo(path).absolutePath();
    if (!QDir(dir).exists())
        QDir().mkpath(dir);
    // Set only after Drop, which clears both paths.
    m_path = path;
    m_scratch = NewScratch(CSettingsFile::Read(path));
    m_settings = OpenSettings(m_scratch);
}

bool CPubActions::Store(const QList<QPair<QString, QVariant>> &values, const QStringList &removed)
{
    // The open copy is changed first, so reads through this object see the change even when the
    // file cannot be written. Removals come before values, so a key in both lists ends up set.
    for (const QString &key : removed)
        m_settings->remove(key);
    for (const auto &value : values)
        m_settings->setValue(value.first, value.second);

    // Held from the fresh read to the replacement; a change stored by another object in between
    // would otherwise be lost.
    QMutexLocker lock(&g_storeMutex);
    const QString scratch = NewScratch(CSettingsFile::Read(m_path));
    if (scratch.isEmpty()) {
        m_lastError = QStringLiteral("%1: %2").arg(m_path, QStringLiteral("no room to prepare the settings"));
        return false;
    }
    QByteArray text;
    {
        // The inner block ends this object before RemoveScratch deletes the file under it.
        const std::unique_ptr<QSettings> settings(OpenSettings(scratch));
        for (const QString &key : removed)
            settings->remove(key);
        for (const auto &value : values)
            settings->setValue(value.first, value.second);
        // QSettings keeps changes in memory; sync puts them into the scratch file, which is read
        // back next.
        settings->sync();
        QFile copy(scratch);
        if (settings->status() == QSettings::NoError && copy.open(QIODevice::ReadOnly))
            text = copy.readAll();
    }
    RemoveScratch(scratch);
    m_lastError.clear();
    return CSettingsFile::Write(m_path, text, &m_lastError);
}

int CPubActions::GetInt(const QString &group, const QString &key, int def, const QString &file)
{
    CheckSettingFile(file);
    // def stands in for a missing key only; a value that is no number, such as "abc", gives 0.
    return m_settings->value(KeyOf(group, key), def).toInt();
}

QString CPubActions::GetString(const QString &group, const QString &key, const QString &def,
                               const QString &file)
{
    CheckSettingFile(file);
    const QVariant v = m_settings->value(KeyOf(group, key), def);
    // QSettings reads an unquoted a,b as a list of two, so the parts are joined again to give
    // "a,b".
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
    // A list of one item is stored as plain text and comes back as a string, so it is wrapped in a
    // list again.
    return QStringList{v.toString()};
}

QVariant CPubActions::GetValue(const QString &group, const QString &key, const QVariant &def, const QString &file)
{
    CheckSettingFile(file);
    return m_settings->value(KeyOf(group, key), def);
}

QStringList CPubActions::GetKeys(const QString &group, const QString &file)
{
    CheckSettingFile(file);
    m_settings->beginGroup(group);
    // Inside the group the names come without its prefix, those of subgroups as "sub/key". The
    // group must be ended again, because the other calls use full keys.
    const QStringList keys = m_settings->allKeys();
    m_settings->endGroup();
    return keys;
}

bool CPubActions::WriteInt(const QString &group, const QString &key, int value,
                           const QString &file)
{
    CheckSettingFile(file);
    return Store({{KeyOf(group, key), value}}, {});
}

bool CPubActions::WriteString(const QString &group, const QString &key, const QString &value,
                              const QString &file)
{
    CheckSettingFile(file);
    return Store({{KeyOf(group, key), value}}, {});
}

bool CPubActions::WriteStringList(const QString &group, const QString &key,
                                  const QStringList &value, const QString &file)
{
    CheckSettingFile(file);
    return Store({{KeyOf(group, key), value}}, {});
}

bool CPubActions::WriteValues(const QString &group, const QList<QPair<QString, QVariant>> &values,
                              const QString &file)
{
    CheckSettingFile(file);
    QList<QPair<QString, QVariant>> keyed;
    for (const auto &value : values)
        keyed.append({KeyOf(group, value.first), value.second});
    // One Store for the whole list means one replacement of the file; of two entries with the same
    // key the later wins.
    return Store(keyed, {});
}

void CPubActions::DeleteGroup(const QString &group, const QString &file)
{
    CheckSettingFile(file);
    // Removing a name in QSettings also removes every key below it, so the group's name is enough.
    Store({}, {group});
}

void CPubActions::DeleteItem(const QString &group, const QString &key, const QString &file)
{
    CheckSettingFile(file);
    Store({}, {KeyOf(group, key)});
}

// Looks at the file on disk and leaves the open settings as they are.
QDateTime CPubActions::GetLastModify(const QString &file)
{
    const QString path = QDir::isAbsolutePath(file)
        ? file : FuncTool::GetVYTDir() + QStringLiteral("ini/") + file;
    const QFileInfo info(path);
    if (!info.exists())
        return QDateTime();
    return info.lastModified();
}
