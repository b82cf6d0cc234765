// The ELF readers: the version section's lookup and its strings, and the check that stands
// before the SQLite library's loading. Any bytes at all: nothing may read outside them.
#include "versioninfo.h"
#include "elffile.h"
#include "fuzzcheck.h"

#include <QBuffer>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer file(&bytes);
    file.open(QIODevice::ReadOnly);
    TFileVersionInfo info;
    if (info.ReadFromDevice(file))
        FUZZ_CHECK(!info.VersionStrings().isEmpty());
    ElfSegmentsTruncated(file);
    const QMap<QString, QString> strings = ParseVersionStrings(bytes);
    for (auto it = strings.cbegin(); it != strings.cend(); ++it)
        FUZZ_CHECK(!it.key().isEmpty());
    return 0;
}
