#pragma once

#include <QLockFile>
#include <QString>

// One processing run at a time on this machine: a run sets up programs, writes the registry
// and copies folders, and two of them (two windows, a window and `qorvel-update`, or two
// `qorvel-update`) must not interleave. The lock is a file in TempFolder(); a lock left by a
// process that has died is noticed and taken over.
class TRunLock {
    Q_DISABLE_COPY(TRunLock)

public:
    // The lock file in TempFolder(), or `file` (tests).
    explicit TRunLock(const QString& file = DefaultFile());
    ~TRunLock();  // releases it when held

    // True when this process now holds the lock; never waits.
    bool TryLock();
    bool Held() const { return lock_.isLocked(); }
    // Why TryLock failed: another run holds the lock (the common case), or the file could
    // not be made (a folder without write rights).
    bool HeldElsewhere() const { return lock_.error() == QLockFile::LockFailedError; }

    static QString DefaultFile();  // TempFolder() + "run.lock"

private:
    QLockFile lock_;
};

namespace RunLockTexts {
inline constexpr char Busy[] =
    "Bu bilgisayarda başka bir kurulum işlemi sürüyor. O işlem bittikten sonra tekrar deneyiniz.";
inline constexpr char CannotLock[] = "İşlem kilidi oluşturulamadı.";
}  // namespace RunLockTexts
