#pragma once

#include <QDebug>
#include <QString>

// The last failure of a probe back end, logged once per run of failures: a link that fails
// every cyclic read says so once, and again after an operation has succeeded in between.
class CProbeErrorLog
{
public:
    // Keeps and, at the start of a run of failures, logs the reason; always false.
    bool Fail(const QString &error)
    {
        m_last = error;
        if (!m_failing)
            qWarning().noquote() << "probe:" << error;
        m_failing = true;
        return false;
    }
    void Succeeded() { m_failing = false; }
    void Clear()
    {
        m_failing = false;
        m_last.clear();
    }
    QString Last() const { return m_last; }

private:
    QString m_last;
    bool m_failing = false;
};
