#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/os/Status.h"

namespace qorvel::os {

// Keys live under the local machine, 32-bit view on Windows. Paths use backslashes
// ("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\X_is1"); names compare
// without regard to case; trailing backslashes are ignored.
enum class RegAccess {
    Read,  // KEY_READ
    Full,  // KEY_ALL_ACCESS: fails without the right to write the hive
};

class RegKey {
public:
    virtual ~RegKey() = default;

    // Opens an existing key; nullptr when it does not exist or access is refused.
    // `why` (optional) receives the reason, e.g. a malformed stand-in file.
    static std::unique_ptr<RegKey> open(const std::string& path, RegAccess access,
                                        std::string* why = nullptr);
    // Opens the key with full access, creating it and any missing parents.
    static std::unique_ptr<RegKey> create(const std::string& path, std::string* why = nullptr);

    virtual bool valueExists(const std::string& name) const = 0;
    // A string value (REG_SZ or REG_EXPAND_SZ, unexpanded); nullopt when missing or not a string.
    virtual std::optional<std::string> readString(const std::string& name) const = 0;
    // Needs full access.
    virtual Status writeString(const std::string& name, const std::string& value) = 0;
    // Several string values in one change: other processes see all of them or none of them
    // (on the stand-in; on Windows one after the other, as the setups themselves write).
    virtual Status writeStrings(const std::vector<std::pair<std::string, std::string>>& values) = 0;
    virtual Status deleteValue(const std::string& name) = 0;

    const std::string& path() const { return path_; }
    RegAccess access() const { return access_; }

protected:
    RegKey(std::string path, RegAccess access) : path_(std::move(path)), access_(access) {}

private:
    std::string path_;
    RegAccess access_;
};

// What one lookup in a snapshot found. Unreadable is not Missing: a registry that cannot be
// read says nothing about what is installed.
enum class RegRead { Found, Missing, Unreadable };

// The local machine's keys as they stood when the snapshot was taken: a pass that looks at
// many entries (the list load) reads the registry once.
class RegSnapshot {
public:
    virtual ~RegSnapshot() = default;

    // nullptr with the reason in `why` when the registry cannot be read at all (on the
    // stand-in: a damaged, oversized or unreadable file; a missing file is an empty registry).
    static std::unique_ptr<RegSnapshot> take(std::string* why = nullptr);

    // A string value (REG_SZ or REG_EXPAND_SZ) of the key. Missing when the key or the value
    // does not exist or the value is of another kind; Unreadable, with the reason, when the
    // key exists but may not be read.
    virtual RegRead readString(const std::string& keyPath, const std::string& name,
                               std::string& value, std::string* why = nullptr) const = 0;
};

// Why a key path cannot be created: empty, only backslashes, an empty part between two
// backslashes, or a control character (a line break would write a second key into the
// stand-in's file). Empty when the path is fine. Trailing backslashes are ignored.
std::string keyPathProblem(std::string_view path);

// The registry path of an uninstall entry.
std::string uninstallKeyPath(const std::string& keyName);

}  // namespace qorvel::os
