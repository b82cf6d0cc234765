// name=value lists: a value set under a name reads back whole, and no other name's value changes.
// Names never hold "=" (they are column names); the lines already in the list may hold anything.
#include "namevalue.h"
#include "fuzzcheck.h"

#include <QStringList>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QList<QByteArray> f = Fields(data, size, 4);
    const QString name = Text(f[0]);
    const QString value = Text(f[1]);
    const QString other = Text(f[2]);
    QStringList list = Text(f[3]).split(QLatin1Char('\n'));
    if (name.contains(QLatin1Char('=')) || other.contains(QLatin1Char('=')))
        return 0;
    const QString otherBefore = NvGet(list, other);
    NvSet(list, name, value);
    FUZZ_CHECK(NvGet(list, name) == value);
    if (other != name)
        FUZZ_CHECK(NvGet(list, other) == otherBefore);
    return 0;
}
