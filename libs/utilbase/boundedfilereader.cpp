/*
 * Loads a whole file in two steps. Open fixes the byte count in m_size, then ReadInto reads up to
 * that count, probes for one byte more and closes the file, so each read needs an Open of its own.
 * Read and ReadFile build on these two, and a failure comes back as false with its text in error.
 */
#include "boundedfilereader.h"

#include "functool.h"

#include <limits>

CBoundedFileReader::CBoundedFileReader(const QString &path, qint64 limit) : m_path(path), m_limit(limit)
{
}

bool CBoundedFileReader::Open(QString *error, bool missingAllowed)
{
    m_size = 0;
    m_missing = false;
    if (!FuncTool::OpenRegularFile(m_file, m_path, QIODevice::ReadOnly, error, missingAllowed))
        return false;
    // Success without an open file means the allowed missing path; m_size stays 0.
    if (!m_file.isOpen()) {
        m_missing = true;
        return true;
    }
    const qint64 size = m_file.size();
    // A QByteArray holds less than 2 GiB, whatever the caller's bound.
    const qint64 limit = qMin<qint64>(m_limit, std::numeric_limits<int>::max() - 1);
    if (size > limit) {
        m_file.close();
        if (error)
            *error = tr("文件有 %1 字节, 超过可读取的 %2 字节, 未读取: %3").arg(size).arg(limit).arg(m_path);
        return false;
    }
    m_size = size;
    return true;
}

bool CBoundedFileReader::ReadInto(char *data, QString *error)
{
    QString failure;
    if (!m_file.isOpen()) {
        failure = m_missing ? tr("文件不存在: %1").arg(m_path) : tr("文件未打开: %1").arg(m_path);
    } else {
        qint64 done = 0;
        while (done < m_size) {
            const qint64 got = m_file.read(data + done, m_size - done);
            if (got <= 0)
                break;
            done += got;
        }
        // One byte more tells a file that grew; a read that fails there (a file whose size
        // says nothing, as some of /proc) is a failed read too.
        char more;
        const qint64 extra = done == m_size && m_file.error() == QFileDevice::NoError ? m_file.read(&more, 1) : 0;
        // The device error is tested first, because a failed read also leaves done short and would
        // otherwise be reported as a cut file.
        if (m_file.error() != QFileDevice::NoError || extra < 0)
            failure = tr("读取文件失败: %1 (%2)").arg(m_path, m_file.errorString());
        else if (done < m_size)
            failure = tr("文件在读取时被截短(应有 %1 字节, 读到 %2 字节), 未使用: %3").arg(m_size).arg(done).arg(m_path);
        else if (extra > 0)
            failure = tr("文件在读取时变大(超过打开时的 %1 字节), 未使用: %2").arg(m_size).arg(m_path);
        m_file.close();
    }
    if (failure.isEmpty())
        return true;
    if (error)
        *error = failure;
    return false;
}

bool CBoundedFileReader::Read(QByteArray &bytes, QString *error)
{
    // The cast cannot overflow, as Open keeps m_size below the int maximum.
    bytes.resize(int(m_size));
    if (ReadInto(bytes.data(), error))
        return true;
    bytes.clear();
    return false;
}

bool CBoundedFileReader::ReadFile(const QString &path, qint64 limit, QByteArray &bytes, QString *error,
                                  bool missingAllowed)
{
    bytes.clear();
    CBoundedFileReader reader(path, limit);
    if (!reader.Open(error, missingAllowed))
        return false;
    // ReadInto treats a file that is not open as a failure, so the missing case has to end here.
    if (reader.Missing())
        return true;
    return reader.Read(bytes, error);
}
