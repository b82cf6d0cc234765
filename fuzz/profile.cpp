// The stored values of a profile: any text either reads or raises ConvertError, and the values the
// configuration form writes read back as written.
#include "profile.h"
#include "errors.h"
#include "fuzzcheck.h"

#include <QStringList>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QList<QByteArray> f = Fields(data, size, 2);
    const QString text = Text(f[0]);
    for (int i = stNone; i <= stPFX; ++i)
        FUZZ_CHECK(StrToSignType(SignTypeNames[i]) == TSignType(i));
    const TSignType type = StrToSignType(text);
    FUZZ_CHECK(type == stNone || text == SignTypeNames[type]);
    const auto readsOrRefuses = [](auto read) {
        try {
            read();
        } catch (const ConvertError&) {
        }
    };
    readsOrRefuses([&] { StoredVisible(text); });
    readsOrRefuses([&] { StoredCertLevel(text); });
    readsOrRefuses([&] { StoredOptionalFlag(text); });
    StoredRutBody(text);

    // "<level> - <description>" as the form writes it, and a RUT as "<number>-<check digit>".
    const int level = int(size % 4);
    const QString description = Text(f[1]);
    FUZZ_CHECK(StoredCertLevel(QStringLiteral("%1 - %2").arg(level).arg(description)) == level);
    if (!text.isEmpty() && !text.contains(QLatin1Char('-')))
        FUZZ_CHECK(StoredRutBody(text + QStringLiteral("-") + description) == text);
    return 0;
}
