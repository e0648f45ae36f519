/*
 * Builds the server settings. defaults() takes the web address, home page, trusted and root keys,
 * threshold and keys version fixed at build time. load() starts from those and overrides each one
 * from the [Server] section of an INI file when the key is there and holds a value. Every key list
 * passes through parseTrustedKeys, which base64-decodes each comma-separated entry and checks it
 * as an Ed25519 public key. An entry that fails stays in the list as a placeholder and gets a line
 * in UnusableKeys.
 */
#include "installer/base/ServerConfig.h"

#include "BuildConfig.h"
#include "platform/Ed25519.h"
#include "ztlib/ZtStorage.h"

namespace qorvel {

namespace {

QString withoutTrailingSlashes(QString address) {
    while (address.endsWith(QLatin1Char('/'))) {
        address.chop(1);
    }
    return address;
}

}  // namespace

QList<QByteArray> ServerConfig::parseTrustedKeys(const QString& text, QStringList* unusable) {
    QList<QByteArray> keys;
    // Entries are split only on commas: "a,,b" gives two entries, and an empty or blank-only entry
    // is dropped without a report.
    for (const QString& entry : text.split(QLatin1Char(','))) {
        const QString trimmed = entry.trimmed();
        if (trimmed.isEmpty())
            continue;
        const QByteArray encoded = trimmed.toLatin1();
        // Any character outside the base64 alphabet makes the decode fail rather than being
        // skipped, so a typo cannot silently give other key bytes. A failed decode is reported as
        // WrongLength.
        const auto decoded =
            QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
        const TEd25519Key check =
            decoded ? CheckEd25519PublicKey(decoded.decoded) : TEd25519Key::WrongLength;
        if (check == TEd25519Key::Usable) {
            keys.append(decoded.decoded);
            continue;
        }
        // The placeholder keeps the list from being empty, so ListsSigned still asks for a
        // signature. Its 12 bytes are not the 32 of a key.
        keys.append(QByteArray("unusable key"));
        if (unusable != nullptr) {
            // A long entry is cut for the message: one over 48 characters shows its first 44 and
            // "...".
            const QString shown = trimmed.size() > 48 ? trimmed.left(44) + "..." : trimmed;
            unusable->append(QStringLiteral("the trusted key %1 is unusable (%2); it matches no "
                                            "signature")
                                 .arg(shown, QString::fromLatin1(Ed25519KeyProblem(check))));
        }
    }
    return keys;
}

namespace {

// A whole number from 1 to `max`; `fallback` for anything else.
int positiveNumber(const QString& text, int max, int fallback) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    // toInt accepts only an integer, so "2.5", "abc" and out-of-range values all give the
    // fallback. For example, "0" with max 16 gives the fallback.
    return ok && value >= 1 && value <= max ? value : fallback;
}

}  // namespace

ServerConfig ServerConfig::defaults() {
    ServerConfig config;
    config.WebAddress = withoutTrailingSlashes(QStringLiteral(QORVEL_DEFAULT_WEB_ADDRESS));
    config.HomePage = QStringLiteral(QORVEL_DEFAULT_HOME_PAGE);
    config.TrustedKeys =
        parseTrustedKeys(QStringLiteral(QORVEL_TRUSTED_KEYS), &config.UnusableKeys);
    config.RootKeys = parseTrustedKeys(QStringLiteral(QORVEL_ROOT_KEYS), &config.UnusableKeys);
    config.RootThreshold = positiveNumber(QStringLiteral(QORVEL_ROOT_THRESHOLD), 16, 1);
    config.RootKeysVersion = positiveNumber(QStringLiteral(QORVEL_ROOT_KEYS_VERSION), 999999999, 1);
    return config;
}

ServerConfig ServerConfig::load(const QString& settingsFile, QString* error) {
    ServerConfig config = defaults();
    if (error != nullptr) {
        error->clear();
    }
    QString why;
    // If the file cannot be read, the caller still gets the complete default settings, with the
    // reason in *error.
    const auto bytes = readSettingsFile(settingsFile, why);
    if (!bytes) {
        if (error != nullptr) {
            *error = why;
        }
        return config;
    }
    const IniDocument ini = IniDocument::parseUtf8(*bytes);
    const QString section = QString::fromLatin1(SectionName);
    const auto web = ini.value(section, QStringLiteral("WebAddress"));
    // An address made only of slashes counts as empty and keeps the default.
    if (web && !withoutTrailingSlashes(*web).isEmpty()) {
        config.WebAddress = withoutTrailingSlashes(*web);
    }
    const auto home = ini.value(section, QStringLiteral("HomePage"));
    if (home && !home->isEmpty()) {
        config.HomePage = *home;
    }
    if (const auto proxy = ini.value(section, QStringLiteral("Proxy")); proxy && !proxy->isEmpty())
        config.Proxy = proxy->trimmed();
    if (const auto bypass = ini.value(section, QStringLiteral("ProxyBypass")))
        config.ProxyBypass = bypass->trimmed();
    if (const auto mirror = ini.value(section, QStringLiteral("Mirror")))
        config.Mirror = mirror->trimmed();
    // This depends on Mirror being read first. MirrorOnly=1 with no mirror set stays false, so the
    // maker's server is never cut off with nothing in its place.
    if (const auto only = ini.value(section, QStringLiteral("MirrorOnly")))
        config.MirrorOnly = only->trimmed() == QLatin1String("1") && !config.Mirror.isEmpty();
    // Every line counts: an empty first one must not hide a key configured after it.
    for (const QString& keys : ini.values(section, QStringLiteral("TrustedKeys")))
        config.TrustedKeys += parseTrustedKeys(keys, &config.UnusableKeys);
    // Root keys of settings.ini replace the built-in ones, with their threshold and version.
    if (const auto roots = ini.value(section, QStringLiteral("RootKeys"));
        roots && !roots->trimmed().isEmpty()) {
        // The root keys are replaced, not appended to, and threshold and version go back to 1.
        // This way the built-in values never pair with other root keys; the RootThreshold and
        // RootKeysVersion lines that follow may still set them. A threshold entry that is not a
        // whole number from 1 to 16 (for example "0", "abc" or "20") gives 17.
        config.RootKeys = parseTrustedKeys(*roots, &config.UnusableKeys);
        config.RootThreshold = 1;
        config.RootKeysVersion = 1;
    }
    // A threshold that is no number counts as more than any root set has, so a mistyped
    // value refuses keys documents rather than lowering the bar.
    if (const auto threshold = ini.value(section, QStringLiteral("RootThreshold"));
        threshold && !threshold->trimmed().isEmpty())
        config.RootThreshold = positiveNumber(*threshold, 16, 17);
    // An invalid version falls back to 1, unlike the threshold.
    if (const auto version = ini.value(section, QStringLiteral("RootKeysVersion"));
        version && !version->trimmed().isEmpty())
        config.RootKeysVersion = positiveNumber(*version, 999999999, 1);
    return config;
}

}  // namespace qorvel
