/*
 * Chooses where to make the socket folder by measuring, in encoded bytes, the longest path a
 * socket in it could have.
 */
#include "localsocketfolder.h"

#include <QDir>
#include <QFile>

#include <sys/un.h>

namespace {

const QString kTemplate = QStringLiteral("/orvane-XXXXXX");

bool Fits(const QString &base)
{
    // Adds the template, a slash and NAME_ROOM; the strict comparison leaves a byte for the
    // closing null. With 108 bytes, a base of 68 gives 107 and fits, 69 does not.
    const int length = QFile::encodeName(base + kTemplate).size() + 1 + CLocalSocketFolder::NAME_ROOM;
    return length < int(sizeof(sockaddr_un::sun_path));
}

} // namespace

CLocalSocketFolder::CLocalSocketFolder()
{
    for (const QString &base : {QDir::tempPath(), QStringLiteral("/tmp")}) {
        if (!Fits(base))
            continue;
        auto dir = std::make_unique<QTemporaryDir>(base + kTemplate);
        if (dir->isValid()) {
            m_dir = std::move(dir);
            return;
        }
        m_why = QStringLiteral("no folder for local sockets in %1: %2").arg(base, dir->errorString());
    }
    if (m_why.isEmpty())
        m_why = QStringLiteral("no folder short enough for a local socket's path: %1 is too long").arg(QDir::tempPath());
}

QString CLocalSocketFolder::socketPath(const QString &name) const
{
    return m_dir ? m_dir->filePath(name) : QString();
}
