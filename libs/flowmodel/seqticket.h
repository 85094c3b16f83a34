#pragma once

#include "seqstep.h"

#include <QDateTime>
#include <QList>
#include <QString>

// One sequence ticket: a named list of steps, stored one per ".ticket" file.
struct SeqTicket
{
    QString name;
    QString appName;
    QString desc;
    QString createTime = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    QString modifyTime;
    QList<SeqStep> steps;
};
