// The registry stand-in: one regedit-format file shared by every process of the prefix.
// Readers take a snapshot when they open a key; writers re-read the file under an
// exclusive lock, change it and replace it atomically, so concurrent writers never lose
// each other's values and a crash never leaves a truncated file.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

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

// Reads and parses the file; a missing file is an empty registry.
std::optional<regfile::Document> load(const fs::path& file, std::string* why) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        if (errno == ENOENT || !fs::exists(file))
            return regfile::Document{};
        if (why)
            *why = "cannot read the registry file " + file.string() + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    std::string reason;
    auto doc = regfile::parse(buffer.str(), &reason);
    if (!doc && why)
        *why = "the registry file " + file.string() + " is damaged (" + reason + ")";
    return doc;
}

// The last file text a reader parsed and its parse: a list load opens hundreds of keys, and
// reading the file is cheap next to parsing it again. The text is compared whole, so a file
// changed in place within one timestamp tick is never mistaken for the cached one.
std::shared_ptr<const regfile::Document> loadForReading(const fs::path& file, std::string* why) {
    static std::mutex mutex;
    static std::string cachedText;
    static std::shared_ptr<const regfile::Document> cachedDoc;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        // Missing (an empty registry) or unreadable: load tells which.
        auto doc = load(file, why);
        return doc ? std::make_shared<const regfile::Document>(std::move(*doc)) : nullptr;
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    std::string text = std::move(buffer).str();
    std::lock_guard lock(mutex);
    if (cachedDoc && text == cachedText)
        return cachedDoc;
    std::string reason;
    auto doc = regfile::parse(text, &reason);
    if (!doc) {
        if (why)
            *why = "the registry file " + file.string() + " is damaged (" + reason + ")";
        return nullptr;
    }
    cachedDoc = std::make_shared<const regfile::Document>(std::move(*doc));
    cachedText = std::move(text);
    return cachedDoc;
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
    return posix::replaceFileContents(file, regfile::serialize(*doc));
}

class StandInKey final : public RegKey {
public:
    StandInKey(std::string path, RegAccess access, regfile::Key snapshot)
        : RegKey(std::move(path), access), snapshot_(std::move(snapshot)) {}

    bool valueExists(const std::string& name) const override { return find(name) != nullptr; }

    std::optional<std::string> readString(const std::string& name) const override {
        const regfile::Value* v = find(name);
        if (!v || !v->isString)
            return std::nullopt;
        return v->data;
    }

    Status writeString(const std::string& name, const std::string& value) override {
        if (access() != RegAccess::Full)
            return Status::failure("the key " + path() + " was opened for reading only");
        if (value.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
            return Status::failure("a string value cannot hold line breaks or NUL characters");
        const std::string keyPath = snapshot_.path;
        auto status = modify([&](regfile::Document& doc) {
            regfile::Key& key = doc.obtain(keyPath);
            for (auto& v : key.values)
                if (regfile::sameName(v.name, name)) {
                    v = regfile::Value{v.name, true, value};
                    return Status::success();
                }
            key.values.push_back(regfile::Value{name, true, value});
            return Status::success();
        });
        if (status)
            store(name, value);
        return status;
    }

    Status deleteValue(const std::string& name) override {
        if (access() != RegAccess::Full)
            return Status::failure("the key " + path() + " was opened for reading only");
        const std::string keyPath = snapshot_.path;
        auto status = modify([&](regfile::Document& doc) {
            if (regfile::Key* key = doc.find(keyPath))
                std::erase_if(key->values, [&](const regfile::Value& v) {
                    return regfile::sameName(v.name, name);
                });
            return Status::success();
        });
        if (status)
            std::erase_if(snapshot_.values,
                          [&](const regfile::Value& v) { return regfile::sameName(v.name, name); });
        return status;
    }

private:
    const regfile::Value* find(const std::string& name) const {
        for (const auto& v : snapshot_.values)
            if (regfile::sameName(v.name, name))
                return &v;
        return nullptr;
    }

    void store(const std::string& name, const std::string& value) {
        for (auto& v : snapshot_.values)
            if (regfile::sameName(v.name, name)) {
                v.data = value;
                v.isString = true;
                return;
            }
        snapshot_.values.push_back(regfile::Value{name, true, value});
    }

    regfile::Key snapshot_;
};

}  // namespace

std::unique_ptr<RegKey> RegKey::open(const std::string& path, RegAccess access, std::string* why) {
    const fs::path file = registryFile();
    const auto doc = loadForReading(file, why);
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
    return std::make_unique<StandInKey>(path, access, key ? *key : regfile::Key{full, {}});
}

std::unique_ptr<RegKey> RegKey::create(const std::string& path, std::string* why) {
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
