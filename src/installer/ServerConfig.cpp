/*
 * Builds the installer's server settings: the build configuration's defaults, with the web
 * address, home page and extra trusted keys from the settings file's section laid over them.
 * Trusted keys are base64 texts separated by commas, and each must decode to exactly 32 bytes.
 */
#include "installer/ServerConfig.h"

#include "BuildConfig.h"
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

// Each non-empty entry gives one list item: a valid key as its 32 decoded bytes, and anything else
// (bad base64, another length) as the fixed text "unusable key". So "a, ,b" gives two items.
QList<QByteArray> ServerConfig::parseTrustedKeys(const QString& text) {
    QList<QByteArray> keys;
    for (const QString& entry : text.split(QLatin1Char(','))) {
        const QByteArray encoded = entry.trimmed().toLatin1();
        if (encoded.isEmpty())
            continue;
        const auto decoded =
            QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
        keys.append(decoded && decoded.decoded.size() == 32 ? decoded.decoded
                                                            : QByteArray("unusable key"));
    }
    return keys;
}

ServerConfig ServerConfig::defaults() {
    return ServerConfig{withoutTrailingSlashes(QStringLiteral(QORVEL_DEFAULT_WEB_ADDRESS)),
                        QStringLiteral(QORVEL_DEFAULT_HOME_PAGE),
                        parseTrustedKeys(QStringLiteral(QORVEL_TRUSTED_KEYS))};
}

// Never fails: with no readable file it returns the defaults and puts the reason in error when
// error is given. A WebAddress made only of slashes, or an empty HomePage, keeps the default. Keys
// from the file are added to the built-in ones and never replace them.
ServerConfig ServerConfig::load(const QString& settingsFile, QString* error) {
    ServerConfig config = defaults();
    if (error != nullptr) {
        error->clear();
    }
    QString why;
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
    if (web && !withoutTrailingSlashes(*web).isEmpty()) {
        config.WebAddress = withoutTrailingSlashes(*web);
    }
    const auto home = ini.value(section, QStringLiteral("HomePage"));
    if (home && !home->isEmpty()) {
        config.HomePage = *home;
    }
    if (const auto keys = ini.value(section, QStringLiteral("TrustedKeys")))
        config.TrustedKeys += parseTrustedKeys(*keys);
    return config;
}

}  // namespace qorvel
