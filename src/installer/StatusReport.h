#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "installer/Genel.h"
#include "installer/ListLoad.h"

class TInstallerObject;

// The list load without a window, for `qorvel-status`: products, their installed and
// published versions and the state their rows would show.

struct TStatusOptions {
    QString CatalogueFile;                    // empty: fetched from the server
    QString VersionsFile;                     // empty: fetched from the server
    std::optional<TInstallType> InstallType;  // nullopt: "INSTALLTYPE" of settings.ini
    QString LanguageFile;  // empty: "language.lng" beside the program, when present
    QString AppFolder;     // empty: the executable's folder
    bool Json = false;
    int TimeoutSeconds = DefaultFetchTimeoutSeconds;  // a fetch silent this long is aborted
};

enum class TStatusParse { Run, Help, Error };

// Reads the arguments (the program name first). On Error, `error` says why.
TStatusParse ParseStatusArguments(const QStringList& arguments, TStatusOptions& options,
                                  QString& error);
QString StatusUsage();

// Fetches a document over HTTP; nullopt with the reason when the status is not 200, the
// transfer failed or no answer came in time.
using TDocumentFetch = std::function<std::optional<QByteArray>(const QString& url,
                                                               int timeoutSeconds, QString& error)>;

struct TStatusResult {
    int ExitCode = 0;  // 0 success, 2 a document, the settings or the language file unreadable
    QByteArray Output;
    QString Error;  // one line
};

// Points AppFolder at options.AppFolder for the rest of the run when given.
TStatusResult RunStatus(const TStatusOptions& options,
                        const TDocumentFetch& fetch = FetchWithHttpCli);

// One JSON array of objects, one per product.
QByteArray StatusJson(const QList<TInstallerObject*>& products);
// One row per product: name, code, installed version, current version, state, tick.
QByteArray StatusTable(const QList<TInstallerObject*>& products);
