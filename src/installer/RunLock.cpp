#include "installer/RunLock.h"

#include "installer/Genel.h"

TRunLock::TRunLock(const QString& file) : lock_(file) {
    // A run may last hours (a setup waited for without a limit): only a dead holder makes
    // the lock stale, never its age.
    lock_.setStaleLockTime(0);
}

TRunLock::~TRunLock() = default;

bool TRunLock::TryLock() {
    return lock_.isLocked() || lock_.tryLock(0);
}

QString TRunLock::DefaultFile() {
    return TempFolder() + QStringLiteral("run.lock");
}
