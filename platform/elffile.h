#pragma once
// What the program reads from ELF64 files of this machine's byte order: a section's contents by
// name (the version strings built into the executable), and whether a library is whole enough to
// hand to the loader (dlopen maps a library's segments and dies of SIGBUS on the first page that
// lies past the end of a truncated file, before it can return an error).

#include <QByteArray>

class QIODevice;

// The contents of the named section; empty when the file is no such ELF file, has no such
// section, or the section is empty, holds no bytes in the file, is larger than maxSize or does
// not lie inside the file.
QByteArray ReadElfSection(QIODevice& file, const char* name, quint64 maxSize);

// True when the file is an ELF64 file of this machine's byte order whose program header table,
// or the file bytes of one of the segments it lists, reach past the end of the file. Anything
// else gives false: the loader refuses a file that is not such an ELF file with a message of
// its own.
bool ElfSegmentsTruncated(QIODevice& file);
