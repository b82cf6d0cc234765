/*
 * Computes, formats and checks Chilean RUTs: the check digit comes from a modulo-11 weighted sum,
 * FormatRut regroups the number with dots and keeps the last character as the digit, and
 * IsValidRut compares the typed digit with the computed one, case ignored.
 */
#include "rut.h"

#include "strutil.h"

#include <QStringList>

QString RutCheckDigit(const QString& Body)
{
    const QString body = Trim(Body);
    int weight = 2;
    int sum = 0; // kept modulo 11, so that no length of body overflows it
    // Weights 2 to 7 cycle from the right; example 12345678: 8*2+7*3+6*4+5*5+4*6+3*7+2*2+1*3 =
    // 138, 138 mod 11 = 6, 11-6 = 5.
    for (int i = body.size() - 1; i >= 0; --i) {
        const QChar c = body.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return QStringLiteral("E");
        if (weight > 7)
            weight = 2;
        sum = (sum + (c.unicode() - '0') * weight) % 11;
        ++weight;
    }
    // A sum of 1 gives K and a sum of 0 gives "0"; an empty body sums to 0.
    const int d = 11 - sum;
    if (d == 10)
        return QStringLiteral("K");
    if (d == 11)
        return QStringLiteral("0");
    return QString::number(d);
}

namespace
{

// Digits only, leading zeros allowed, at most 2147483647.
bool readRutNumber(const QString& s, qint64& n)
{
    if (s.isEmpty())
        return false;
    n = 0;
    for (QChar c : s) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        n = n * 10 + (c.unicode() - '0');
        if (n > 2147483647)
            return false;
    }
    return true;
}

QString groupThousands(qint64 n)
{
    const QString digits = QString::number(n);
    QString out;
    for (int i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += QLatin1Char('.');
        out += digits.at(i);
    }
    return out;
}

} // namespace

QString FormatRut(const QString& Text)
{
    if (Text.size() <= 1)
        return Text;
    QString s = Text;
    s.remove(QLatin1Char('-'));
    s.remove(QLatin1Char('.'));
    const QString t = Trim(s);
    qint64 number = 0;
    // A failed read returns the text without separators, but not trimmed.
    if (t.isEmpty() || !readRutNumber(t.left(t.size() - 1), number))
        return s;
    return groupThousands(number) + QLatin1Char('-') + t.right(1);
}

bool IsValidRut(const QString& Text)
{
    if (Text.size() <= 1)
        return false;
    const QStringList words = SplitWords(Trim(Text), QLatin1Char('-'));
    // With no dash, typed is empty and never equals a computed digit.
    const QString typed = words.value(1);
    const QString body = words.value(0).remove(QLatin1Char('.'));
    const QString computed = RutCheckDigit(body);
    if (computed == QLatin1String("E"))
        return false;
    return QString::compare(typed, computed, Qt::CaseInsensitive) == 0;
}
