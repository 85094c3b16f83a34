#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

// Asks whether a newer release of a program exists.
//
// The release manifest is a JSON object read from the address in the settings file (group
// "UPDATE", key "URL"; http or https only), read through the settings accessor (CPubActions: a
// file name without a folder lies in the settings folder): "version" (required, e.g. "v1.5.1"), "page" (the
// download page, http or https) and "notes" (free text). A check reads at most MAX_MANIFEST
// bytes and gives up after TIMEOUT_MS. It only compares version numbers: nothing is
// downloaded besides the manifest and nothing is run.
//
// Each check ends in exactly one call on the object's thread: ReportResult with the outcome
// when the manifest was read, otherwise FinishUpdate(false, reason). Without an address in
// the settings file there is no check and FinishUpdate tells so.
class CSelfUpdate : public QObject
{
    Q_OBJECT

public:
    static constexpr int TIMEOUT_MS = 10000;
    static constexpr qint64 MAX_MANIFEST = 64 * 1024;

    CSelfUpdate();
    ~CSelfUpdate() override;

    // Starts a check of the program against the manifest and returns at once; false (and no
    // report) when a check is running already. flag and text are accepted for callers of
    // older versions and have no effect.
    bool CheckUpdate(const QString &appName, const QString &iniFile, const QString &version,
                     bool flag, const QString &text);
    bool IsChecking() const { return !m_reply.isNull(); }

    // The download page named by the last manifest read, "" when it named none (or none that
    // is http or https).
    QString DownloadPage() const { return m_page; }
    // The settings file the last check read, and whether it named an update address.
    QString IniFile() const { return m_iniFile; }
    bool HasAddress() const { return m_hasAddress; }

    // -1, 0 or 1 as version a is older than, equal to or newer than b: the numbers of the
    // dot-separated parts after an optional "v", missing parts counting 0 ("1.5" equals
    // "v1.5.0"); a part's trailing letters ("0beta6") are ignored. false in ok when either
    // text has no number (and 0).
    static int CompareVersions(const QString &a, const QString &b, bool *ok = nullptr);

protected:
    // The outcome: whether the manifest's version is newer than the program's, that newer
    // version (else the program's own) and the manifest's notes.
    virtual void ReportResult(bool hasNew, const QString &version, const QString &notes);
    // The end of a check that gave no outcome, with the reason (in the language in force);
    // logged at warning level.
    virtual void FinishUpdate(bool ok, const QString &text);

    // The text a report puts before its title (the program name and a blank).
    QString m_titlePrefix;
    // The version and the notes of the last report, kept by the receiver of ReportResult.
    QString m_newVersion;
    QString m_notes;

private:
    void OnFinished();

    QNetworkAccessManager *m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
    QString m_version;
    QString m_page;
    QString m_iniFile;
    bool m_hasAddress = false;
};
