#pragma once
// A temporary installation folder, laid out like the one the build makes, made the current
// directory for the fixture's lifetime. The database is a fresh copy of the empty schema; the
// SQLite library, logging configuration, jars, libraries and Java runtime are copies or links of
// the build's; poppler's tools are links to the system's. A test may replace java and the tools
// by stand-ins.

#include <QString>
#include <QTemporaryDir>

class InstallFixture
{
public:
    // dirName: a name for the folder (it may hold blanks or accents to test paths).
    explicit InstallFixture(const QString& dirName = QStringLiteral("plumark"));
    ~InstallFixture();
    InstallFixture(const InstallFixture&) = delete;
    InstallFixture& operator=(const InstallFixture&) = delete;

    bool isValid() const { return m_valid; }
    // The folder, without a trailing "/".
    QString root() const { return m_root; }
    QString path(const QString& rel) const { return m_root + QLatin1Char('/') + rel; }

    // Replaces bin/plumark/runtime/bin/java by an executable shell script with this body.
    bool setJavaScript(const QString& scriptBody);
    // Replaces bin/poppler/Library/bin/<tool> by an executable shell script with this body.
    bool setToolScript(const QString& tool, const QString& scriptBody);
    // Writes an executable script at rel with this body (a "#!/bin/sh" line is added).
    bool writeScript(const QString& rel, const QString& scriptBody);

private:
    QTemporaryDir m_tmp;
    QString m_root;
    QString m_previousDir;
    bool m_valid = false;
};

// Lays out an installation folder in dir as the build does, with the build's layout script;
// extraArgs come before the script (e.g. "-DBACKENDS=file" to install back ends).
bool RunLayout(const QString& dir, const QStringList& extraArgs = {});
