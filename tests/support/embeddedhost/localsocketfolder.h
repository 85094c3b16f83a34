#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

// A folder of the test's own for local sockets, short enough that a socket's whole path fits
// an address (sockaddr_un holds 108 bytes) also under a long private TMPDIR: made in the
// temporary folder when that leaves room, else in /tmp, open to its user only, removed with the
// object. path() is empty when neither works; why() then says why, for the test's skip.
class CLocalSocketFolder
{
public:
    // Room kept for the socket's own name in the folder.
    static constexpr int NAME_ROOM = 24;

    CLocalSocketFolder();

    QString path() const { return m_dir ? m_dir->path() : QString(); }
    // The socket's path in the folder; name at most NAME_ROOM bytes.
    QString socketPath(const QString &name) const;
    QString why() const { return m_why; }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_why;
};
