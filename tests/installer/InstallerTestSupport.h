#pragma once

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QLocale>
#include <QString>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "installer/Genel.h"
#include "platform/os/Registry.h"

namespace qorvel::test {

inline QString Q(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// Records an uninstall entry in the registry stand-in; a value given as nullopt is left out.
inline void WriteUninstallEntry(const std::string& keyName,
                                const std::optional<std::string>& displayVersion,
                                const std::optional<std::string>& installLocation) {
    std::string why;
    auto key = qorvel::os::RegKey::create(qorvel::os::uninstallKeyPath(keyName), &why);
    ASSERT_TRUE(key) << why;
    if (displayVersion) {
        ASSERT_TRUE(key->writeString("DisplayVersion", *displayVersion));
    }
    if (installLocation) {
        ASSERT_TRUE(key->writeString("InstallLocation", *installLocation));
    }
}

// Points AppFolder at a folder for one test.
class ScopedAppFolder {
public:
    explicit ScopedAppFolder(const std::filesystem::path& folder) { SetAppFolder(Q(folder)); }
    ~ScopedAppFolder() { SetAppFolder(QString()); }
    ScopedAppFolder(const ScopedAppFolder&) = delete;
    ScopedAppFolder& operator=(const ScopedAppFolder&) = delete;
};

// Sets the default locale for one test.
class ScopedLocale {
public:
    explicit ScopedLocale(const QLocale& locale) : old_(QLocale()) { QLocale::setDefault(locale); }
    ~ScopedLocale() { QLocale::setDefault(old_); }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

private:
    QLocale old_;
};

// Runs `probe` where the registry file may be read but not written and returns its
// result (a small number). As root the probe runs in a child that drops to "nobody";
// otherwise the file and its folder are made read-only for the call.
inline int RunWithoutWriteRights(const std::filesystem::path& registryFile,
                                 const std::function<int()>& probe) {
    namespace fs = std::filesystem;
    const fs::path folder = registryFile.parent_path();
    if (::geteuid() != 0) {
        fs::permissions(registryFile,
                        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        fs::permissions(folder,
                        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
        const int result = probe();
        fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add);
        return result;
    }
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody)
        return -1;
    // The child must be able to reach and read what root made.
    ::chmod(folder.c_str(), 0755);
    ::chmod(registryFile.c_str(), 0644);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgroups(0, nullptr) != 0 ||
            ::setresgid(nobody->pw_gid, nobody->pw_gid, nobody->pw_gid) != 0 ||
            ::setresuid(nobody->pw_uid, nobody->pw_uid, nobody->pw_uid) != 0)
            ::_exit(100);
        ::_exit(probe());
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

}  // namespace qorvel::test
