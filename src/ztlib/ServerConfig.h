#pragma once

#include <QString>

namespace qorvel {

// Where the maker's web server is: the [Server] section of settings.ini (keys WebAddress and
// HomePage), else the values fixed at build time. The settings store writes that section
// back unchanged.
struct ServerConfig {
    static constexpr const char* SectionName = "Server";

    QString WebAddress;  // base address, no trailing "/", e.g. "https://qorvel.example"
    QString HomePage;    // bare host name, e.g. "qorvel.example"

    static ServerConfig defaults();
    // A missing file, section or key (or an empty value) gives the default for that key.
    // A file that exists but cannot be read also gives the defaults, with the reason in
    // *error when error is given.
    static ServerConfig load(const QString& settingsFile, QString* error = nullptr);
};

}  // namespace qorvel
