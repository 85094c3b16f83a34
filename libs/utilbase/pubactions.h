#pragma once

#include "utilbase_global.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

class QSettings;

// Reads and writes one ini file at a time. Every call names its file; consecutive calls on
// the same file reuse one QSettings object, switching files flushes the previous one.
// A relative file name lives in the settings folder, an absolute path is used as it is.
class UTILBASE_EXPORT CPubActions
{
public:
    explicit CPubActions(bool useDataDir = false);
    ~CPubActions();

    CPubActions(const CPubActions &) = delete;
    CPubActions &operator=(const CPubActions &) = delete;

    void CheckSettingFile(QString file);

    int GetInt(const QString &group, const QString &key, int def, const QString &file);
    QString GetString(const QString &group, const QString &key, const QString &def,
                      const QString &file);
    QStringList GetStringList(const QString &group, const QString &key, const QStringList &def,
                              const QString &file);
    QStringList GetKeys(const QString &group, const QString &file);

    bool WriteInt(const QString &group, const QString &key, int value, const QString &file);
    bool WriteString(const QString &group, const QString &key, const QString &value,
                     const QString &file);
    bool WriteStringList(const QString &group, const QString &key, const QStringList &value,
                         const QString &file);

    void DeleteGroup(const QString &group, const QString &file);
    void DeleteItem(const QString &group, const QString &key, const QString &file);

    QDateTime GetLastModify(const QString &file);

    // The full path the accessor resolves a file argument to.
    QString SettingFilePath(const QString &file) const;

private:
    QString SettingDir() const;

    QSettings *m_settings = nullptr;
    bool m_useDataDir;
};
