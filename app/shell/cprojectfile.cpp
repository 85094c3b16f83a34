#include "cprojectfile.h"

#include "boundedfilereader.h"
#include "safefilewriter.h"

bool CProjectFile::Save(const QString &path, const QByteArray &text, QString *error)
{
    // The user chose the project's path: a link there leads to the file that is saved.
    return CSafeFileWriter::WriteFile(path, text, CSafeFileWriter::FollowLinks, error);
}

bool CProjectFile::Load(const QString &path, QByteArray &text, QString *error)
{
    return CBoundedFileReader::ReadFile(path, MAX_FILE_SIZE, text, error);
}
