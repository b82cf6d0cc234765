#pragma once
// Reads the version strings that the build puts into the program's own executable: the ELF
// section ".plumark_version", a run of NUL-terminated keys and values ("FileVersion", "1.0.0.4",
// ...). Nothing is ever written there at run time, so one read of the running program serves.

#include <QMap>
#include <QString>

class QIODevice;

class TFileVersionInfo
{
public:
    // Reads the strings of the running program. False when the executable cannot be read or holds
    // no version section; the strings are then empty.
    bool ReadFileInfo();
    // The same for any ELF64 file.
    bool ReadFromFile(const QString& path);
    // The same for the bytes of an ELF64 file, read from any device open for reading.
    bool ReadFromDevice(QIODevice& file);

    // The value of a key, or the empty text when there is no such key.
    QString VersionString(const QString& key) const { return m_strings.value(key); }
    const QMap<QString, QString>& VersionStrings() const { return m_strings; }

private:
    QMap<QString, QString> m_strings;
};

// The section's contents as key/value pairs. A trailing key without its value is dropped.
QMap<QString, QString> ParseVersionStrings(const QByteArray& section);
