#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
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
    // those of every TrustedKeys line. None: lists are read unsigned. An entry that is no
    // usable key (not base64 of 32 bytes, not a canonical point, a small-order point) stays
    // in the list as one that matches no signature, so a mistyped or planted key refuses
    // lists rather than turning the check off or accepting forgeries.
    QList<QByteArray> TrustedKeys;
    // Proxy=: "system" (the user's settings, the default), "direct", or a proxy ("host:port",
    // "http://host:port", "http=host:port;https=host:port"). ProxyBypass=: addresses that go
    // direct past a proxy given here or on the command line (";"-separated patterns,
    // "<local>", "<-loopback>").
    QString Proxy = QStringLiteral("system");
    QString ProxyBypass;
    // One line for each unusable entry, naming it and why, for the run log and the console.
    QStringList UnusableKeys;
    // A mirror of the maker's documents and packages (key Mirror): an http(s):// address or
    // a folder path; empty: none. MirrorOnly=1: never the maker's server (an offline site).
    QString Mirror;
    bool MirrorOnly = false;
    // The maker's root keys (RootKeys=, else the built-in ones), the root signatures a keys
    // document needs (RootThreshold=) and the keys document they belong to
    // (RootKeysVersion=). With root keys, the version list is checked with the release keys
    // of the keys documents and TrustedKeys adds nothing. An unusable entry stays as a key
    // that matches no signature, as for TrustedKeys.
    QList<QByteArray> RootKeys;
    int RootThreshold = 1;
    int RootKeysVersion = 1;

    // The version list must be signed: trusted keys or root keys are configured.
    bool ListsSigned() const { return !TrustedKeys.isEmpty() || !RootKeys.isEmpty(); }

    // Comma-separated base64 keys; blanks around each and empty entries are skipped. A line
    // for each unusable entry is appended to *unusable when given.
    static QList<QByteArray> parseTrustedKeys(const QString& text, QStringList* unusable = nullptr);

    static ServerConfig defaults();
    // A missing file, section or key (or an empty value) gives the default for that key.
    // A file that exists but cannot be read also gives the defaults, with the reason in
    // *error when error is given.
    static ServerConfig load(const QString& settingsFile, QString* error = nullptr);
};

}  // namespace qorvel
