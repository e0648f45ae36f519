#pragma once

#include <gtest/gtest.h>

#include <QLocale>
#include <QString>
#include <filesystem>
#include <optional>
#include <string>

#include "installer/base/Genel.h"
#include "platform/os/Registry.h"
#include "support/PathString.h"
#include "support/Privileges.h"
#include "support/QStringPrinter.h"

namespace qorvel::test {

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

}  // namespace qorvel::test
