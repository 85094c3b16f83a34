#pragma once

#include "traymessagedlg.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QStringList>

// Every tray tip shown while the recorder lives, as "title: text", in the order shown; a tip
// that a later one replaced at once is there too.
class TipRecorder : public QObject
{
public:
    TipRecorder() { QCoreApplication::instance()->installEventFilter(this); }
    ~TipRecorder() override { QCoreApplication::instance()->removeEventFilter(this); }

    QStringList Tips() const { return m_tips; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto *tip = qobject_cast<TrayMessageDlg *>(watched))
                m_tips << tip->Title() + QStringLiteral(": ") + tip->Text();
        }
        return false;
    }

private:
    QStringList m_tips;
};
