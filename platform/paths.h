#pragma once
// Every file of the installation is found from the process's current directory of the moment,
// never from the folder of the executable.

#include <QString>

// The current directory, without a trailing "/" (except for the root itself).
QString CurrentDir();

// The current directory followed by "/" and rel, e.g. InstallPath("conf/data.db").
QString InstallPath(const QString& rel);
