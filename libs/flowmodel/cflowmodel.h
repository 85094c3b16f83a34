#pragma once

#include "flowmodel_global.h"
#include "seqticket.h"

#include <QDomDocument>

#include <QMap>
#include <QtGlobal>
#include <QString>
#include <QStringList>

// Ticket files: reading, writing and listing, plus the key-value packing of action objects.
class FLOWMODEL_EXPORT CFlowModel
{
public:
    CFlowModel() = default;
    ~CFlowModel() = default;
    CFlowModel(const CFlowModel&) = default;
    CFlowModel& operator=(const CFlowModel&) = default;

    // Ticket names (file names without ".ticket") of the folder's regular files, sorted
    // case-insensitively; names that could not be turned back into that file are left out.
    // A ticket is two levels deep, a few kilobytes, some megabytes with 100,000 steps;
    // larger or deeper files are refused before a document is built from them.
    static constexpr qint64 kMaxTicketFileBytes = 16 * 1024 * 1024;
    static constexpr int kMaxTicketDepth = 32;

    static QStringList GetTicketList(const QString& folder);
    static bool ReadTicketFile(SeqTicket* ticket, const QString& path);
    // Reads a ticket file into a document: the size and the element nesting are checked by
    // a streaming pass first. On failure `err`, `line` and `column` say why and where.
    static bool LoadTicketDocument(QIODevice* file, QDomDocument* doc, QString* err, int* line, int* column);
    // Written to a temporary file first and renamed over the target only when complete; only
    // a regular file (or none) is replaced, never through a link. False with the reason.
    static bool WriteTicketFile(const SeqTicket* ticket, const QString& path, QString* error = nullptr);

    static QString PackActObj(const QMap<QString, QString>& map);
    static QMap<QString, QString> SplitActObj(const QString& text);

    // A file name that stays inside the folder it is joined to: not empty, no "/" or "\",
    // no "..".
    static bool IsSafeFileName(const QString& fileName);
    // folder + name + ".ticket", or "" when that file name is not safe.
    static QString TicketFilePath(const QString& folder, const QString& ticketName);
};
