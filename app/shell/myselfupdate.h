#pragma once

#include "cselfupdate.h"

// The main window's update check: a newer release is announced in a box when the user asked
// for the check and in a tray tip otherwise; "the version in use is the newest", and a check
// that could not be made (no update address, no answer), only when the user asked.
class MySelfUpdate : public CSelfUpdate
{
    Q_OBJECT

public:
    MySelfUpdate() = default;

    void SetManual(bool manual) { m_manual = manual; }
    bool IsManual() const { return m_manual; }

    // The rich text announcing a newer version; the version and page are shown as text,
    // whatever the manifest holds.
    static QString NewVersionMessage(const QString &version, const QString &page);

protected:
    void ReportResult(bool hasNew, const QString &version, const QString &notes) override;
    void FinishUpdate(bool ok, const QString &text) override;

private:
    bool m_manual = false;
};
