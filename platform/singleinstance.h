#pragma once
// The single-instance guard: one running copy of the program per user and identifier. A copy
// registers itself by holding a lock file named after the identifier in the user's runtime
// folder; a second copy finds it held and ends. The lock goes with the process: the kernel lock
// ends when a copy dies, and a lock file left by a crashed copy (its process gone) is taken over.

#include <QLockFile>
#include <QString>
#include <memory>

class TUniqueInstance
{
public:
    // folder: where the lock lives; empty means the user's runtime folder.
    explicit TUniqueInstance(const QString& identifier, const QString& folder = QString());
    ~TUniqueInstance();

    // True when no other copy holds the identifier; this copy then holds it until destroyed.
    bool TryRegister();
    QString LockPath() const { return m_path; }

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
};
