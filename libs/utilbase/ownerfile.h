#pragma once

class QByteArray;
class QFile;

// Writing files that only their owner may read and write; used inside this library only.

// Creates the file's folder, makes an existing file writable by its owner and opens the file
// for writing from its start, readable and writable by its owner only.
bool OpenOwnerFileForWrite(QFile &file);
// Writes all bytes, flushes and closes the file; false when any byte did not reach it.
bool WriteAllAndClose(QFile &file, const QByteArray &bytes);
