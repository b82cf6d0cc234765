/*
 * Puts the program before the shown arguments and quotes any that holds a space: program x with
 * argument a b gives x "a b".
 */
#include "startfailure.h"

QString StartFailureMessage(const QString& program, const QStringList& shownArguments, const QString& reason)
{
    QStringList items;
    for (const QString& item : QStringList{program} + shownArguments)
        items.append(item.contains(QLatin1Char(' ')) ? QLatin1Char('"') + item + QLatin1Char('"') : item);
    return QStringLiteral("No se pudo ejecutar %1: %2").arg(items.join(QLatin1Char(' ')), reason);
}
