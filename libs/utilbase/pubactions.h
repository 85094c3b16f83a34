#pragma once

#include "utilbase_global.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

class QSettings;

// Reads and writes one ini file at a time. Every call names its file; consecutive reads of the
// same file read it once. A relative file name lives in the settings folder, an absolute path
// is used as it is. Each write reaches the file at once (read again, changed and replaced
// under a lock of the process, so that writers of different keys do not undo each other);
// what the file is trusted with, and what happens when it cannot be used or written, is
// CSettingsFile's. The ini text is parsed and formed by QSettings, on a copy of the file's
// text in a folder of the process's own.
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
    QVariant GetValue(const QString &group, const QString &key, const QVariant &def, const QString &file);
    QStringList GetKeys(const QString &group, const QString &file);

    // False when the value did not reach the file (LastError says why); it is in force for
    // the rest of the run all the same.
    bool WriteInt(const QString &group, const QString &key, int value, const QString &file);
    bool WriteString(const QString &group, const QString &key, const QString &value,
                     const QString &file);
    bool WriteStringList(const QString &group, const QString &key, const QStringList &value,
                         const QString &file);
    // Several keys of one group in one write.
    bool WriteValues(const QString &group, const QList<QPair<QString, QVariant>> &values, const QString &file);

    void DeleteGroup(const QString &group, const QString &file);
    void DeleteItem(const QString &group, const QString &key, const QString &file);

    QDateTime GetLastModify(const QString &file);

    // The full path the accessor resolves a file argument to.
    QString SettingFilePath(const QString &file) const;
    // Why the last write did not reach its file; empty after one that did.
    QString LastError() const { return m_lastError; }

private:
    QString SettingDir() const;
    // Sets and removes keys of the file in one read, change and replacement.
    bool Store(const QList<QPair<QString, QVariant>> &values, const QStringList &removed);
    void Drop();

    QSettings *m_settings = nullptr;
    QString m_path;    // the file m_settings stands for
    QString m_scratch; // the copy m_settings reads
    QString m_lastError;
    bool m_useDataDir;
};
