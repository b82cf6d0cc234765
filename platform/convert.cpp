/*
 * Converts stored texts to int, double and bool regardless of the user's locale, raising
 * ConvertError with a message naming the text; StrToBool falls back on StrToInt, so
 * BoolToNumText's "-1" reads back as true.
 */
#include "convert.h"

#include "errors.h"

#include <QLocale>

int StrToInt(const QString& s)
{
    // Digits only after an optional sign: QString::toInt would also take blanks around it.
    bool ok = !s.isEmpty();
    for (int i = 0; ok && i < s.size(); ++i) {
        const QChar c = s.at(i);
        ok = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
             (i == 0 && s.size() > 1 && (c == QLatin1Char('-') || c == QLatin1Char('+')));
    }
    int value = 0;
    if (ok)
        value = s.toInt(&ok, 10);
    if (!ok)
        throw ConvertError(QStringLiteral("\"%1\" no es un número entero válido.").arg(s));
    return value;
}

double StrToFloat(const QString& s)
{
    bool ok = false;
    double value = 0;
    // A first or last character of code 32 or below is refused before parsing, and the C locale
    // with RejectGroupSeparator refuses "1,000".
    if (!s.isEmpty() && s.at(0).unicode() > 32 && s.back().unicode() > 32) {
        QLocale c = QLocale::c();
        c.setNumberOptions(QLocale::RejectGroupSeparator);
        value = c.toDouble(s, &ok);
    }
    if (!ok)
        throw ConvertError(QStringLiteral("\"%1\" no es un número válido.").arg(s));
    return value;
}

bool StrToBool(const QString& s)
{
    if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    try {
        return StrToInt(s) != 0;
    } catch (const ConvertError&) {
        throw ConvertError(QStringLiteral("\"%1\" no es un valor booleano válido.").arg(s));
    }
}

QString BoolToNumText(bool b)
{
    return b ? QStringLiteral("-1") : QStringLiteral("0");
}
