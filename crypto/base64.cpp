/*
 * Decodes strict Base64 by hand, mapping each character to its six-bit value and emitting a byte
 * whenever eight bits have gathered; encoding uses Qt's own encoder.
 */
#include "base64.h"

namespace
{

int sextet(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'A' && u <= u'Z')
        return u - u'A';
    if (u >= u'a' && u <= u'z')
        return u - u'a' + 26;
    if (u >= u'0' && u <= u'9')
        return u - u'0' + 52;
    if (u == u'+')
        return 62;
    if (u == u'/')
        return 63;
    return -1;
}

} // namespace

bool DecodeBase64(const QString& text, QByteArray& out)
{
    const qsizetype n = text.size();
    if (n % 4 != 0)
        return false;
    qsizetype pad = 0;
    // At most two trailing "=" are skipped; any other "=" reaches sextet and fails. Example:
    // "TWE=" gives pad 1, and three sextets make 18 bits: two bytes, two low bits dropped.
    while (pad < 2 && pad < n && text.at(n - 1 - pad) == QLatin1Char('='))
        ++pad;
    QByteArray bytes;
    bytes.reserve(n / 4 * 3);
    quint32 bits = 0;
    int count = 0;
    for (qsizetype i = 0; i < n - pad; ++i) {
        const int value = sextet(text.at(i));
        if (value < 0)
            return false;
        bits = (bits << 6) | quint32(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes.append(char((bits >> count) & 0xFF));
        }
    }
    // Assigned only here, so every refusal leaves out untouched.
    out = bytes;
    return true;
}

QString EncodeBase64(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}
