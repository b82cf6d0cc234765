#pragma once
// What the fuzz targets share: the fuzzer's bytes cut into fields, and a check that stops the run
// when a property does not hold (libFuzzer then keeps the input that broke it). An exception a
// target does not expect is not caught: it ends the run as a crash.

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

[[noreturn]] inline void FuzzFailed(const char* what, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: property does not hold: %s\n", file, line, what);
    std::abort();
}

#define FUZZ_CHECK(condition) ((condition) ? void(0) : FuzzFailed(#condition, __FILE__, __LINE__))

// The bytes cut at each NUL byte into count fields: missing ones are empty, the last takes the
// rest (NUL bytes included).
inline QList<QByteArray> Fields(const uint8_t* data, size_t size, int count)
{
    const QByteArray all(reinterpret_cast<const char*>(data), qsizetype(size));
    QList<QByteArray> fields;
    qsizetype from = 0;
    for (int i = 0; i < count - 1; ++i) {
        const qsizetype nul = all.indexOf('\0', from);
        if (nul < 0)
            break;
        fields.append(all.mid(from, nul - from));
        from = nul + 1;
    }
    fields.append(all.mid(from));
    while (fields.size() < count)
        fields.append(QByteArray());
    return fields;
}

inline QString Text(const QByteArray& bytes)
{
    return QString::fromUtf8(bytes);
}
