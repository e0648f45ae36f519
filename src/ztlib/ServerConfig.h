#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace qorvel {

// Where the maker's web server is: the [Server] section of settings.ini (keys WebAddress and
// HomePage), else the values fixed at build time. The settings store writes that section
// back unchanged.
struct ServerConfig {
    static constexpr const char* SectionName = "Server";

    QString WebAddress;  // base address, no trailing "/", e.g. "https://qorvel.example"
    QString HomePage;    // bare host name, e.g. "qorvel.example"
    // Ed25519 public keys (raw 32 bytes) that may sign the version list: those built in and
    // those of the key TrustedKeys. None: lists are read unsigned. An entry that is no
    // base64 of 32 bytes stays in the list and matches no signature, so a mistyped key
    // refuses lists rather than turning the check off.
    QList<QByteArray> TrustedKeys;

    // Comma-separated base64 keys; blanks around each and empty entries are skipped.
    static QList<QByteArray> parseTrustedKeys(const QString& text);

    static ServerConfig defaults();
    // A missing file, section or key (or an empty value) gives the default for that key.
    // A file that exists but cannot be read also gives the defaults, with the reason in
    // *error when error is given.
    static ServerConfig load(const QString& settingsFile, QString* error = nullptr);
};

// What the shell may open for a web link taken from settings or a language file: an http(s)
// address as it stands, a bare host name (optionally with a path) with "http://" in front,
// nothing for anything else. To the shell a bare name or a path is also a file: a program
// path or a UNC path in settings.ini would be started, and xdg-open takes a bare host name
// for a missing file.
std::optional<QString> WebAddressOf(const QString& text);

}  // namespace qorvel
