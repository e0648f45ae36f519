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
#include "installer/ListSession.h"
#include "installer/VersionList.h"

class InstallerSettings;
class TInstallerObject;

// `qorvel-status`: the list load's products, their installed and published versions and the
// state their rows would show, as a table or JSON.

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

struct TStatusResult {
    // 0 success, 2 a document, the settings or the language file unreadable, 3 the proxy
    // wants credentials it was not given or refused them
    int ExitCode = 0;
    QByteArray Output;
    QString Error;         // one line
    QStringList Warnings;  // one line each, for standard error
    QString Proxy;         // the catalogue's route through a proxy; empty when direct
};

// The load these options ask for (the documents, the install type, the time limit).
TListRequest ListRequestFrom(const TStatusOptions& options);

// Points AppFolder at options.AppFolder for the rest of the run when given, then reads the
// settings and the language file these options name.
void LoadConsoleSettings(const TStatusOptions& options, InstallerSettings& settings);

// Points AppFolder at options.AppFolder for the rest of the run when given.
TStatusResult RunStatus(const TStatusOptions& options, const TDocumentFetch& fetch = {});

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
