#include "installer/run/RunLock.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <filesystem>

#include "platform/PathText.h"
#include "platform/os/FileLock.h"
#include "platform/os/Files.h"

namespace {
// The lock this process holds, where a setup left running is recorded.
TRunLock* current = nullptr;
qorvel::os::FileLock* currentFile = nullptr;

// The setups recorded as "setup PID MARK" lines; anything else in the file is ignored.
struct TRecordedSetup {
    long Pid = 0;
    std::string Mark;  // when it started; empty when it could not be told
};

QList<TRecordedSetup> RecordedSetups(const std::string& content) {
    QList<TRecordedSetup> setups;
    for (const QString& line : QString::fromUtf8(content).split(u'\n')) {
        const QStringList words = line.simplified().split(u' ');
        bool ok = false;
        const long pid = words.size() >= 2 && words[0] == "setup" ? words[1].toLong(&ok) : 0;
        if (ok && pid > 0)
            setups << TRecordedSetup{pid, words.size() > 2 ? words[2].toStdString() : ""};
    }
    return setups;
}

// Still that setup: a process id the system has given to another program since does not
// keep the machine busy.
bool StillRunning(const TRecordedSetup& setup) {
    const std::string now = qorvel::os::processStartMark(setup.Pid);
    if (!setup.Mark.empty() && !now.empty())
        return now == setup.Mark;
    return qorvel::os::processAlive(setup.Pid);
}
}  // namespace

TRunLock::TRunLock(const QString& file) : file_(file) {}

TRunLock::~TRunLock() {
    if (current == this) {
        current = nullptr;
        currentFile = nullptr;
    }
}

bool TRunLock::TryLock() {
    if (Held())
        return true;
    error_.clear();
    const QString folder = QFileInfo(file_).absolutePath();
    // A link planted as the folder is replaced, never followed, as the Temp folder's are;
    // anything else in the way is reported.
    std::error_code ec;
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(qorvel::ToPath(folder), ec)))
        (void)qorvel::os::makeOwnFolder(qorvel::ToPath(folder));
    if (!QDir().mkpath(folder)) {
        state_ = TState::CannotCreate;
        error_ = "cannot make the folder " + QDir::toNativeSeparators(folder);
        return false;
    }
    auto lock = std::make_unique<qorvel::os::FileLock>();
    std::string why;
    switch (lock->tryLock(qorvel::ToPath(QFileInfo(file_).absoluteFilePath()), why)) {
        case qorvel::os::FileLock::State::HeldElsewhere:
            state_ = TState::Busy;
            return false;
        case qorvel::os::FileLock::State::CannotOpen:
            state_ = TState::CannotCreate;
            error_ = QString::fromStdString(why);
            return false;
        case qorvel::os::FileLock::State::Taken:
            break;
    }
    // A setup an earlier run left running still owns the machine.
    for (const TRecordedSetup& setup : RecordedSetups(lock->read())) {
        if (StillRunning(setup)) {
            state_ = TState::SetupRunning;
            return false;
        }
    }
    (void)lock->write("run " + std::to_string(qorvel::os::currentProcessId()) + "\n");
    lock_ = std::move(lock);
    state_ = TState::Held;
    current = this;
    currentFile = lock_.get();
    return true;
}

void TRunLock::NoteSetupLeftRunning(long pid) {
    if (current == nullptr || currentFile == nullptr || pid <= 0)
        return;
    std::string line = "setup " + std::to_string(pid);
    const std::string mark = qorvel::os::processStartMark(pid);
    if (!mark.empty())
        line += " " + mark;
    (void)currentFile->write(currentFile->read() + line + "\n");
}

QString TRunLock::DefaultFile() {
    return QDir(qorvel::FromPath(qorvel::os::commonAppDataFolder()))
        .filePath(QStringLiteral("Qorvel/run.lock"));
}
