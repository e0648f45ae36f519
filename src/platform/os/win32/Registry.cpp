// The local machine's registry in the 32-bit view, where 32-bit setup programs record their
// uninstall entries.
#include "platform/os/Registry.h"

#include <vector>

#include "platform/os/win32/Wide.h"

namespace qorvel::os {

namespace {

std::wstring keyPath(const std::string& path) {
    std::string p = path;
    while (!p.empty() && p.back() == '\\')
        p.pop_back();
    while (!p.empty() && p.front() == '\\')
        p.erase(p.begin());
    return win32::wide(p);
}

class WinKey final : public RegKey {
public:
    WinKey(std::string path, RegAccess access, HKEY handle)
        : RegKey(std::move(path), access), handle_(handle) {}
    ~WinKey() override { RegCloseKey(handle_); }
    WinKey(const WinKey&) = delete;
    WinKey& operator=(const WinKey&) = delete;

    bool valueExists(const std::string& name) const override {
        return RegQueryValueExW(handle_, win32::wide(name).c_str(), nullptr, nullptr, nullptr,
                                nullptr) == ERROR_SUCCESS;
    }

    std::optional<std::string> readString(const std::string& name) const override {
        const std::wstring wname = win32::wide(name);
        DWORD type = 0, size = 0;
        if (RegQueryValueExW(handle_, wname.c_str(), nullptr, &type, nullptr, &size) !=
                ERROR_SUCCESS ||
            (type != REG_SZ && type != REG_EXPAND_SZ))
            return std::nullopt;
        std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
        DWORD bytes = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
        if (RegQueryValueExW(handle_, wname.c_str(), nullptr, &type,
                             reinterpret_cast<BYTE*>(buffer.data()), &bytes) != ERROR_SUCCESS)
            return std::nullopt;
        std::wstring text(buffer.data(), bytes / sizeof(wchar_t));
        while (!text.empty() && text.back() == L'\0')
            text.pop_back();
        return win32::narrow(text);
    }

    Status writeString(const std::string& name, const std::string& value) override {
        if (access() != RegAccess::Full)
            return Status::failure("the key " + path() + " was opened for reading only");
        const std::wstring data = win32::wide(value);
        const LONG rc = RegSetValueExW(handle_, win32::wide(name).c_str(), 0, REG_SZ,
                                       reinterpret_cast<const BYTE*>(data.c_str()),
                                       static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
        if (rc != ERROR_SUCCESS)
            return Status::failure("cannot write " + name + ": " + win32::errorText(rc));
        return Status::success();
    }

    Status writeStrings(const std::vector<std::pair<std::string, std::string>>& values) override {
        for (const auto& [name, value] : values)
            if (auto st = writeString(name, value); !st)
                return st;
        return Status::success();
    }

    Status deleteValue(const std::string& name) override {
        if (access() != RegAccess::Full)
            return Status::failure("the key " + path() + " was opened for reading only");
        const LONG rc = RegDeleteValueW(handle_, win32::wide(name).c_str());
        if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
            return Status::failure("cannot delete " + name + ": " + win32::errorText(rc));
        return Status::success();
    }

private:
    HKEY handle_;
};

// Windows keeps the registry in memory already: the snapshot reads each key when asked.
class WinSnapshot final : public RegSnapshot {
public:
    RegRead readString(const std::string& path, const std::string& name, std::string& value,
                       std::string* why) const override {
        HKEY handle = nullptr;
        const LONG rc = RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath(path).c_str(), 0,
                                      KEY_READ | KEY_WOW64_32KEY, &handle);
        if (rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND)
            return RegRead::Missing;
        if (rc != ERROR_SUCCESS) {
            if (why)
                *why = "cannot read the registry key " + path + ": " + win32::errorText(rc);
            return RegRead::Unreadable;
        }
        const WinKey key(path, RegAccess::Read, handle);
        auto text = key.readString(name);
        if (!text)
            return RegRead::Missing;
        value = *text;
        return RegRead::Found;
    }
};

}  // namespace

std::unique_ptr<RegSnapshot> RegSnapshot::take(std::string*) {
    return std::make_unique<WinSnapshot>();
}

std::unique_ptr<RegKey> RegKey::open(const std::string& path, RegAccess access, std::string* why) {
    const REGSAM sam = (access == RegAccess::Full ? KEY_ALL_ACCESS : KEY_READ) | KEY_WOW64_32KEY;
    HKEY handle = nullptr;
    const LONG rc = RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath(path).c_str(), 0, sam, &handle);
    if (rc != ERROR_SUCCESS) {
        if (why)
            *why = "cannot open the registry key " + path + ": " + win32::errorText(rc);
        return nullptr;
    }
    return std::make_unique<WinKey>(path, access, handle);
}

std::unique_ptr<RegKey> RegKey::create(const std::string& path, std::string* why) {
    if (auto problem = keyPathProblem(path); !problem.empty()) {
        if (why)
            *why = "cannot create the registry key \"" + path + "\": " + problem;
        return nullptr;
    }
    HKEY handle = nullptr;
    const LONG rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyPath(path).c_str(), 0, nullptr, 0,
                                    KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr, &handle, nullptr);
    if (rc != ERROR_SUCCESS) {
        if (why)
            *why = "cannot create the registry key " + path + ": " + win32::errorText(rc);
        return nullptr;
    }
    return std::make_unique<WinKey>(path, RegAccess::Full, handle);
}

}  // namespace qorvel::os
