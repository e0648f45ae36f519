#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "installer/base/Genel.h"
#include "installer/base/PrintableText.h"
#include "installer/console/ConsoleText.h"
#include "installer/list/ListLoad.h"
#include "installer/list/RowState.h"
#include "installer/list/VersionList.h"
#include "installer/session/ListSession.h"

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
    int Columns = 0;  // the width the table fits into; 0: as wide as it needs
    int TimeoutSeconds = DefaultFetchTimeoutSeconds;  // a fetch silent this long is aborted
    QString Proxy;         // --proxy: "direct" or a proxy; empty: settings.ini, then the system's
    QString MirrorSource;  // not empty: the mirror to read, instead of the settings' Mirror=
};

enum class TStatusParse { Run, Help, Error };

// Reads the arguments (the program name first). On Error, `error` says why.
TStatusParse ParseStatusArguments(const QStringList& arguments, TStatusOptions& options,
                                  QString& error);
// The help, wrapped to `columns` (80 when 0).
QString StatusUsage(int columns = 0);

struct TStatusResult {
    // ConsoleExit: Done, ListUnavailable (a document, the settings or the language file
    // unreadable), ProxyCredentials (the proxy wants credentials it was not given or refused)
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
// What a script reads instead of the array when the report fails: {"exitCode", "error",
// "warnings"}.
QByteArray StatusFailureJson(int exitCode, const QString& error, const QStringList& warnings = {});

// The words of the console programs' tables and lines, before translation. The JSON documents
// keep their fixed English names; a person reads these in the run's language.
namespace ConsoleTexts {
inline constexpr char Code[] = "KOD";
inline constexpr char Name[] = "AD";
inline constexpr char Installed[] = "YÜKLÜ";
inline constexpr char Current[] = "GÜNCEL";
inline constexpr char State[] = "DURUM";
inline constexpr char Tick[] = "SEÇİM";
inline constexpr char Action[] = "İŞLEM";
inline constexpr char Result[] = "SONUÇ";
inline constexpr char Error[] = "HATA";
inline constexpr char NoWebVersion[] = "yayında değil";
inline constexpr char CurrentState[] = "güncel";
inline constexpr char UpdateOffered[] = "güncelleme var";
inline constexpr char ServerUpdateOnly[] = "sunucudan güncellenir";
inline constexpr char InstallOffered[] = "kurulabilir";
inline constexpr char Ticked[] = "seçili";
inline constexpr char Unticked[] = "seçili değil";
inline constexpr char Locked[] = "kilitli";
inline constexpr char NotInstalled[] = "yüklü değil";
}  // namespace ConsoleTexts

// The row state's name for a person, through `translate` (empty: Turkish).
QString RowKindText(TRowKind kind, const TTranslate& translate);

// One row per product: code, name, installed version, current version, state, tick. Fitted
// to `columns` when that is above 0.
QByteArray StatusTable(const QList<TInstallerObject*>& products, const TTranslate& translate = {},
                       int columns = 0);
