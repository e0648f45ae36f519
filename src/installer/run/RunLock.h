#pragma once

#include <QString>
#include <memory>

namespace qorvel::os {
class FileLock;
}

// One processing run at a time on this machine: a run sets up programs, writes the registry
// and copies folders, and two of them (two windows, a window and `qorvel-update`, or two
// `qorvel-update`, whatever folder each runs from) must not interleave. The lock is the
// operating system's lock on a file in the machine's common application data folder: it goes
// with its process however that ends, and a file left behind holds nobody. A setup that a run
// had to leave running is recorded in the file and keeps the lock busy while it lives.
class TRunLock {
    Q_DISABLE_COPY(TRunLock)

public:
    enum class TState { NotTried, Held, Busy, SetupRunning, CannotCreate };

    // The machine's lock file, or `file` (tests).
    explicit TRunLock(const QString& file = DefaultFile());
    ~TRunLock();  // releases it when held

    // True when this process now holds the lock; never waits.
    bool TryLock();
    bool Held() const { return state_ == TState::Held; }
    TState State() const { return state_; }
    // Why TryLock failed: another run or the setup it left running holds the lock (the
    // common case), or the file could not be made (ErrorString says why).
    bool HeldElsewhere() const { return state_ == TState::Busy || state_ == TState::SetupRunning; }
    QString ErrorString() const { return error_; }

    // Records in the lock this process holds a setup that goes on after the run lets it go.
    static void NoteSetupLeftRunning(long pid);

    static QString DefaultFile();  // <common application data>/Qorvel/run.lock

private:
    QString file_;
    std::unique_ptr<qorvel::os::FileLock> lock_;
    TState state_ = TState::NotTried;
    QString error_;
};

namespace RunLockTexts {
inline constexpr char Busy[] =
    "Bu bilgisayarda başka bir kurulum işlemi sürüyor. O işlem bittikten sonra tekrar deneyiniz.";
inline constexpr char CannotLock[] = "İşlem kilidi oluşturulamadı.";
}  // namespace RunLockTexts
