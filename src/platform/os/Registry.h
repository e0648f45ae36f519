#pragma once

#include <memory>
#include <optional>
#include <string>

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
    virtual Status deleteValue(const std::string& name) = 0;

    const std::string& path() const { return path_; }
    RegAccess access() const { return access_; }

protected:
    RegKey(std::string path, RegAccess access) : path_(std::move(path)), access_(access) {}

private:
    std::string path_;
    RegAccess access_;
};

// The registry path of an uninstall entry.
std::string uninstallKeyPath(const std::string& keyName);

}  // namespace qorvel::os
