#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "installer/Genel.h"
#include "installer/ListLoad.h"
#include "installer/VersionList.h"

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
    QString Proxy;         // --proxy: "direct" or a proxy; empty: settings.ini, then the system's
    QString MirrorSource;  // not empty: the mirror to read, instead of the settings' Mirror=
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
    // 0 success, 2 a document, the settings or the language file unreadable, 3 the proxy
    // wants credentials it was not given or refused them
    int ExitCode = 0;
    QByteArray Output;
    QString Error;         // one line
    QStringList Warnings;  // one line each, for standard error
    QString Proxy;         // the catalogue's route through a proxy; empty when direct
};

// The list as the main window loads it, for a program without a window.
struct TLoadedList {
    QString Error;  // one line; empty when the list was loaded
    std::unique_ptr<QObject> Owner;
    QList<TInstallerObject*> Products;  // owned by Owner, in list order
    TVersionList Versions;              // the version list of this load, in memory
    QString SettingsFile;
    bool TurkishTexts = true;  // no language file in use
    QString LanguageFile;      // the one in use, when any
    QStringList Warnings;      // the list was loaded, but something is not as it should be
    QString FromMirror;        // the mirror the documents came from; empty: the maker's server
};

// Settings, language file, both documents (verified when keys are configured), the products
// with their installed state and their published versions. Points AppFolder at
// options.AppFolder for the rest of the run when given. With `keepVersionFile` the version
// list is saved as "version.txt", as the window saves it; with `keepListIssued` the signed
// list's time is kept in settings.ini (a plan that must change no file passes false).
TLoadedList LoadListWithoutWindow(const TStatusOptions& options, const TDocumentFetch& fetch,
                                  bool keepVersionFile = false, bool keepListIssued = true);

// Points AppFolder at options.AppFolder for the rest of the run when given.
TStatusResult RunStatus(const TStatusOptions& options,
                        const TDocumentFetch& fetch = FetchWithHttpCli);

// One JSON array of objects, one per product; each carries the load's warnings, if any, as
// "warnings".
QByteArray StatusJson(const QList<TInstallerObject*>& products, const QStringList& warnings = {});
// Control characters (escape sequences, line breaks, NUL) become blanks: text from a server
// or a file never drives the terminal nor splits a line.
QString PrintableText(QString text);

// One row per product: code, name, installed version, current version, state, tick.
QByteArray StatusTable(const QList<TInstallerObject*>& products);
// Rows of cells as aligned text columns, the first row the heading; two blanks between columns.
QByteArray TextTable(const QList<QStringList>& rows);
