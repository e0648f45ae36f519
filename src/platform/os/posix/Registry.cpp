// The registry stand-in: one regedit-format file shared by every process of the prefix.
// Readers take a snapshot when they open a key; writers re-read the file under an
// exclusive lock, change it and replace it atomically, so concurrent writers never lose
// each other's values and a crash never leaves a truncated file.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/os/Files.h"
#include "platform/os/Registry.h"
#include "platform/os/System.h"
#include "platform/os/posix/AtomicFile.h"
#include "platform/os/posix/RegFile.h"

namespace qorvel::os {

namespace {

namespace fs = std::filesystem;

std::string fullPath(const std::string& path) {
    std::string p = path;
    while (!p.empty() && p.back() == '\\')
        p.pop_back();
    while (!p.empty() && p.front() == '\\')
        p.erase(p.begin());
    std::string full(regfile::kLocalMachine);
    if (!p.empty())
        full += "\\" + p;
    return full;
}

// Far more than any machine's uninstall list needs; a file past it is refused, not read.
constexpr std::uintmax_t kMaxRegistryFile = 64 * 1024 * 1024;

// Reads and parses the file; a missing file is an empty registry. A folder, a FIFO, a
// device or an oversized file in its place is refused, never waited on or read without end.
std::optional<regfile::Document> load(const fs::path& file, std::string* why) {
    FileRead read = readRegularFile(file, kMaxRegistryFile);
    if (read.state == FileRead::State::Missing)
        return regfile::Document{};
    if (read.state == FileRead::State::Refused) {
        if (why)
            *why = "the registry file " + read.why;
        return std::nullopt;
    }
    std::string reason;
    auto doc = regfile::parse(read.bytes, &reason);
    if (!doc && why)
        *why = "the registry file " + file.string() + " is damaged (" + reason + ")";
    return doc;
}

// Holds an exclusive lock beside the registry file for one read-change-write cycle.
class WriteLock {
public:
    explicit WriteLock(const fs::path& file) {
        fs::path lockPath = file;
        lockPath += ".lock";
        fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ < 0) {
            error_ = "cannot lock the registry file " + file.string() + ": " + std::strerror(errno);
            return;
        }
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                error_ = "cannot lock the registry file: " + std::string(std::strerror(errno));
                break;
            }
        }
    }
    ~WriteLock() {
        if (fd_ >= 0)
            ::close(fd_);  // releases the lock
    }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;
    const std::string& error() const { return error_; }

private:
    int fd_ = -1;
    std::string error_;
};

// Full access needs the right to replace the file: the folder must take a new file and the
// file itself (when present) must be writable, as a hive is for its writers.
bool mayWrite(const fs::path& file) {
    fs::path dir = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    if (::access(dir.c_str(), W_OK | X_OK) != 0)
        return false;
    return ::access(file.c_str(), W_OK) == 0 || errno == ENOENT;
}

// Applies `change` to the current file content under the lock.
template <typename Change>
Status modify(Change&& change) {
    const fs::path file = registryFile();
    WriteLock lock(file);
    if (!lock.error().empty())
        return Status::failure(lock.error());
    std::string why;
    auto doc = load(file, &why);
    if (!doc)
        return Status::failure(why);
    if (auto changed = change(*doc); !changed)
        return changed;
    // Never write what the reader would refuse: every later open would fail.
    const std::string text = regfile::serialize(*doc);
    if (std::string reason; !regfile::parse(text, &reason))
        return Status::failure("the change would damage the registry file (" + reason +
                               "); nothing was written");
    return posix::replaceFileContents(file, text);
}

class StandInKey final : public RegKey {
public:
    StandInKey(std::string path, RegAccess access, regfile::Key snapshot)
        : RegKey(std::move(path), access), snapshot_(std::move(snapshot)) {}

    bool valueExists(const std::string& name) const override { return find(name) != nullptr; }

    std::optional<std::string> readString(const std::string& name) const override {
        const regfile::Value* v = find(name);
        return v ? regfile::stringOf(*v) : std::nullopt;
    }

    Status writeString(const std::string& name, const std::string& value) override {
        return writeStrings({{name, value}});
    }

    Status writeStrings(const std::vector<std::pair<std::string, std::string>>& values) override {
        if (access() != RegAccess::Full)
            return Status::failure("the key " + path() + " was opened for reading only");
        for (const auto& [name, value] : values) {
            for (const std::string* text : {&name, &value})
                if (auto problem = regfile::textProblem(*text); !problem.empty())
                    return Status::failure(problem);
        }
        const std::string keyPath = snapshot_.path;
        auto status = modify([&](regfile::Document& doc) {
            regfile::Key& key = doc.obtain(keyPath);
            for (const auto& [name, value] : values)
                key.set(regfile::Value{name, true, value});
            return Status::success();
        });
        if (status)
            for (const auto& [name, value] : values)
                snapshot_.set(regfile::Value{name, true, value});
        return status;
    }

    Status deleteValue(const std::string& name) override {
        if (access() != RegAccess::Full)
            return Status::failure("the key " + path() + " was opened for reading only");
        const std::string keyPath = snapshot_.path;
        auto status = modify([&](regfile::Document& doc) {
            if (regfile::Key* key = doc.find(keyPath))
                key->erase(name);
            return Status::success();
        });
        if (status)
            snapshot_.erase(name);
        return status;
    }

private:
    const regfile::Value* find(const std::string& name) const { return snapshot_.find(name); }

    regfile::Key snapshot_;
};

class StandInSnapshot final : public RegSnapshot {
public:
    explicit StandInSnapshot(regfile::Document doc) : doc_(std::move(doc)) {}

    RegRead readString(const std::string& keyPath, const std::string& name, std::string& value,
                       std::string*) const override {
        const regfile::Key* key = doc_.find(fullPath(keyPath));
        const regfile::Value* v = key ? key->find(name) : nullptr;
        std::optional<std::string> text = v ? regfile::stringOf(*v) : std::nullopt;
        if (!text)
            return RegRead::Missing;
        value = std::move(*text);
        return RegRead::Found;
    }

private:
    regfile::Document doc_;
};

}  // namespace

std::unique_ptr<RegSnapshot> RegSnapshot::take(std::string* why) {
    auto doc = load(registryFile(), why);
    if (!doc)
        return nullptr;
    return std::make_unique<StandInSnapshot>(std::move(*doc));
}

std::unique_ptr<RegKey> RegKey::open(const std::string& path, RegAccess access, std::string* why) {
    const fs::path file = registryFile();
    auto doc = load(file, why);
    if (!doc)
        return nullptr;
    const std::string full = fullPath(path);
    if (!doc->exists(full)) {
        if (why)
            *why = "the registry key " + path + " does not exist";
        return nullptr;
    }
    if (access == RegAccess::Full && !mayWrite(file)) {
        if (why)
            *why = "access to the registry key " + path + " is denied";
        return nullptr;
    }
    const regfile::Key* key = doc->find(full);
    return std::make_unique<StandInKey>(path, access, key ? *key : regfile::Key{full, {}, {}});
}

std::unique_ptr<RegKey> RegKey::create(const std::string& path, std::string* why) {
    if (auto problem = keyPathProblem(path); !problem.empty()) {
        if (why)
            *why = "cannot create the registry key \"" + path + "\": " + problem;
        return nullptr;
    }
    const std::string full = fullPath(path);
    const fs::path file = registryFile();
    if (auto made = forceDirectories(file.parent_path()); !made) {
        if (why)
            *why = made.message;
        return nullptr;
    }
    if (!mayWrite(file)) {
        if (why)
            *why = "access to the registry key " + path + " is denied";
        return nullptr;
    }
    auto status = modify([&](regfile::Document& doc) {
        doc.obtain(full);
        return Status::success();
    });
    if (!status) {
        if (why)
            *why = status.message;
        return nullptr;
    }
    return open(path, RegAccess::Full, why);
}

}  // namespace qorvel::os
