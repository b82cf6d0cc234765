#include "singleinstance.h"

#include <QDir>
#include <QStandardPaths>

namespace
{

QString defaultFolder()
{
    // XDG_RUNTIME_DIR, or a private folder Qt makes for the user under /tmp.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? QDir::tempPath() : runtime;
}

} // namespace

TUniqueInstance::TUniqueInstance(const QString& identifier, const QString& folder)
    : m_path((folder.isEmpty() ? defaultFolder() : folder) + QLatin1Char('/') + identifier +
             QStringLiteral(".lock"))
{
}

TUniqueInstance::~TUniqueInstance() = default;

bool TUniqueInstance::TryRegister()
{
    if (m_lock && m_lock->isLocked())
        return true;
    m_lock = std::make_unique<QLockFile>(m_path);
    // A copy may run for days: the lock must never count as stale because of its age, only
    // because the process that wrote it is gone.
    m_lock->setStaleLockTime(0);
    return m_lock->tryLock(0);
}
