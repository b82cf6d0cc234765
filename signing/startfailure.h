#pragma once
// The message for a program that could not be started, shared by the page tools and the signing
// worker.

#include <QString>
#include <QStringList>

// "No se pudo ejecutar " with the program and the arguments shown (each quoted when it holds a
// blank), then ": " and the system's reason. A back end's arguments carry passwords: it shows none.
QString StartFailureMessage(const QString& program, const QStringList& shownArguments, const QString& reason);
