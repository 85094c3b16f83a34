#pragma once

// What the recorder's tests share: channels and buffer reports in one expression, and the
// point chooser's next answer.
#include "fakeprompter.h"
#include "pointseldlg.h"
#include "pointseltree.h"
#include "recorderbufferinfo.h"
#include "recorderparam.h"

#include <QList>
#include <QString>

inline RecorderChannel Channel(int number, const QString &name, quint32 addr, quint32 width,
                               const QString &color = QStringLiteral("#000000"))
{
    RecorderChannel channel;
    channel.channel = number;
    channel.name = name;
    channel.addr = addr;
    channel.width = width;
    channel.color = color;
    return channel;
}

// count buffers, buffer i of sizes[i] bytes (named "Recorder<i>").
inline RecorderBufferInfo Buffers(int count, const QList<quint32> &sizes, quint32 timeBase = 1)
{
    RecorderBufferInfo info;
    info.count = count;
    info.timeBase = timeBase;
    for (int i = 0; i < sizes.size(); ++i) {
        RttChannelDesc desc;
        desc.channel = i;
        desc.name = QStringLiteral("Recorder%1").arg(i);
        desc.size = sizes.at(i);
        info.buffers << desc;
    }
    return info;
}

// The point chooser's next answer: that variable, or no variable for "".
inline void AnswerPoint(FakePrompter &prompter, const QString &name)
{
    prompter.AnswerDialog([name](QDialog *dialog) {
        auto *chooser = qobject_cast<PointSelDlg *>(dialog);
        if (!chooser)
            return int(QDialog::Rejected);
        if (name.isEmpty())
            chooser->Tree()->clearSelection();
        else
            chooser->Tree()->setCurrentItem(chooser->Tree()->FindItemByName(nullptr, name));
        chooser->on_btnOK_clicked();
        return chooser->result();
    });
}
