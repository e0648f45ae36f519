/*
 * Parses the status program's arguments, loads the catalogue and version list through an
 * InstallerSession, and renders the products as a table or as JSON. ParseStatusArguments fills
 * TStatusOptions. RunStatus then passes those options to LoadConsoleSettings and ListRequestFrom
 * before session.Load. It picks StatusTable or StatusJson, and when the load fails it returns the
 * failure code, with StatusFailureJson in JSON mode. The update and mirror-sync runners also call
 * LoadConsoleSettings and ListRequestFrom, so the shared options act the same way there.
 */
#include "installer/console/StatusReport.h"

#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>

#include "installer/base/DocumentLines.h"
#include "installer/base/ServerConfig.h"
#include "installer/console/ConsoleExit.h"
#include "installer/console/ConsoleOptions.h"
#include "installer/list/Catalogue.h"
#include "installer/list/InstallerClasses.h"
#include "installer/list/ListLoad.h"
#include "installer/list/VersionList.h"
#include "installer/session/InstallerSession.h"
#include "installer/session/InstallerSettings.h"
#include "installer/site/ProxySetup.h"
#include "ztlib/ZtStorage.h"

namespace {

// The two file options belong to the status program; the others are references into shared, so
// they stay valid only while this struct lives.
struct TOptionNames {
    QCommandLineOption catalogue{"catalogue", "Read the catalogue from FILE instead of the server.",
                                 "FILE"};
    QCommandLineOption versions{"versions",
                                "Read the version list from FILE instead of the server.", "FILE"};
    TSharedOptions shared{TSharedOptions::Status};
    const QCommandLineOption& installType = shared.InstallType;
    const QCommandLineOption& language = shared.Language;
    const QCommandLineOption& appFolder = shared.AppFolder;
    const QCommandLineOption& json = shared.Json;
    const QCommandLineOption& timeout = shared.Timeout;
    const QCommandLineOption& proxy = shared.Proxy;
    const QCommandLineOption& mirrorSource = shared.MirrorSource;
    const QCommandLineOption& help = shared.Help;
};

// The parser's help and StatusUsage both show this text, so the exit codes it lists must agree
// with those RunStatus returns.
const char Description[] =
    "Lists the products of the catalogue with their installed and current versions and what "
    "the installer offers for each.\nExit status (as qorvel-update's): 0 success, 2 a document, "
    "the settings or the language file cannot be fetched, read or verified, 3 bad arguments, "
    "6 the proxy asked for credentials that were not given or were refused.";

// The parser and StatusUsage both take this one list, so an option added here is accepted and
// shown in the help together.
QList<QCommandLineOption> OptionList(const TOptionNames& o) {
    return {o.catalogue, o.versions,     o.installType, o.language, o.appFolder,
            o.json,      o.mirrorSource, o.timeout,     o.proxy,    o.help};
}

void AddOptions(QCommandLineParser& parser, const TOptionNames& o) {
    parser.setApplicationDescription(QString::fromUtf8(Description));
    parser.addOptions(OptionList(o));
}

QString OneLine(const QString& text) {
    return PrintableText(text);
}

// Without a translation function, the Turkish source text is returned unchanged.
QString Say(const TTranslate& translate, const char* text) {
    const QString turkish = QString::fromUtf8(text);
    return translate ? translate(turkish) : turkish;
}

// A tick that was never set (nullopt) reads as unticked. A locked row adds the locked word after a
// comma.
QString TickText(const TInstallerObject& p, const TTranslate& translate) {
    QString text = Say(translate, p.RowState.Ticked.value_or(false) ? ConsoleTexts::Ticked
                                                                    : ConsoleTexts::Unticked);
    if (p.RowState.Locked)
        text += ", " + Say(translate, ConsoleTexts::Locked);
    return text;
}

}  // namespace

// A kind outside the listed cases gives an empty string.
QString RowKindText(TRowKind kind, const TTranslate& translate) {
    switch (kind) {
        case TRowKind::NoWebVersion:
            return Say(translate, ConsoleTexts::NoWebVersion);
        case TRowKind::Current:
            return Say(translate, ConsoleTexts::CurrentState);
        case TRowKind::UpdateOffered:
            return Say(translate, ConsoleTexts::UpdateOffered);
        case TRowKind::ServerUpdateOnly:
            return Say(translate, ConsoleTexts::ServerUpdateOnly);
        case TRowKind::InstallOffered:
            return Say(translate, ConsoleTexts::InstallOffered);
    }
    return {};
}

// Builds a fresh TOptionNames, so the help lists exactly the options the parser accepts.
QString StatusUsage(int columns) {
    TOptionNames names;
    return WrappedHelp("qorvel-status [options]", QString::fromUtf8(Description), OptionList(names),
                       {}, columns);
}

// The first failing check sets error and returns, in this order: parse, help, stray positional
// arguments, empty values, proxy, install type, timeout. Help returns before options is touched.
// Any later Error can leave options partly filled, since it is reset and then filled step by step.
TStatusParse ParseStatusArguments(const QStringList& arguments, TStatusOptions& options,
                                  QString& error) {
    QCommandLineParser parser;
    TOptionNames o;
    AddOptions(parser, o);
    if (!parser.parse(arguments)) {
        error = parser.errorText();
        return TStatusParse::Error;
    }
    if (parser.isSet(o.help))
        return TStatusParse::Help;
    // Only the first unexpected argument is named in the error.
    if (!parser.positionalArguments().isEmpty()) {
        error = "unexpected argument: " + parser.positionalArguments().front();
        return TStatusParse::Error;
    }
    options = TStatusOptions{};
    options.CatalogueFile = parser.value(o.catalogue);
    options.VersionsFile = parser.value(o.versions);
    options.LanguageFile = parser.value(o.language);
    options.AppFolder = parser.value(o.appFolder);
    options.Json = parser.isSet(o.json);
    options.MirrorSource = parser.value(o.mirrorSource);
    // The five text options are checked together once read; a non-empty error from the check ends
    // the parse.
    error = EmptyOptionValue(
        parser, {&o.catalogue, &o.versions, &o.language, &o.appFolder, &o.mirrorSource});
    if (!error.isEmpty())
        return TStatusParse::Error;
    if (parser.isSet(o.proxy)) {
        options.Proxy = parser.value(o.proxy).trimmed();
        // The trimmed proxy is stored before it is checked, so a refused value is still left in
        // options.
        if (error = ProxyOptionProblem(options.Proxy); !error.isEmpty())
            return TStatusParse::Error;
    }
    if (parser.isSet(o.installType)) {
        bool ok = false;
        // A value that is not a number fails through ok. A number outside itNone to
        // itServerClient, inclusive, fails on the range.
        const int type = parser.value(o.installType).toInt(&ok);
        if (!ok || type < itNone || type > itServerClient) {
            error = "--install-type takes 0, 1, 2 or 3";
            return TStatusParse::Error;
        }
        options.InstallType = static_cast<TInstallType>(type);
    }
    if (parser.isSet(o.timeout)) {
        bool ok = false;
        options.TimeoutSeconds = parser.value(o.timeout).toInt(&ok);
        // The timeout must be a whole number from 1 to 86400 seconds (one day). For example, 90
        // passes, while 0 and "abc" fail.
        if (!ok || options.TimeoutSeconds < 1 || options.TimeoutSeconds > 86400) {
            error = "--timeout takes a number of seconds from 1 to 86400";
            return TStatusParse::Error;
        }
    }
    return TStatusParse::Run;
}

// Only the fields of the load are copied. RunStatus sets Fetch, and LoadConsoleSettings handles
// the language, proxy and mirror source.
TListRequest ListRequestFrom(const TStatusOptions& options) {
    TListRequest request;
    request.CatalogueFile = options.CatalogueFile;
    request.VersionsFile = options.VersionsFile;
    request.InstallType = options.InstallType;
    request.TimeoutSeconds = options.TimeoutSeconds;
    return request;
}

void LoadConsoleSettings(const TStatusOptions& options, InstallerSettings& settings) {
    // AppFolder is changed before the reads below, and the change lasts for the rest of the run.
    if (!options.AppFolder.isEmpty())
        SetAppFolder(options.AppFolder);
    // The load reports what cannot be read.
    (void)settings.Load();
    (void)settings.LoadLanguage(options.LanguageFile);
    settings.SetProxyOverride(options.Proxy);
    // A mirror source replaces only the Mirror field of the server configuration just loaded; the
    // other server fields stay as read.
    if (!options.MirrorSource.isEmpty()) {
        qorvel::ServerConfig server = settings.Server();
        server.Mirror = options.MirrorSource;
        settings.SetServer(server);
    }
}

TStatusResult RunStatus(const TStatusOptions& options, const TDocumentFetch& fetch) {
    TStatusResult result;
    TInstallerSession session;
    LoadConsoleSettings(options, session.Settings());
    TListRequest request = ListRequestFrom(options);
    request.Fetch = fetch;
    // Read as the installer reads its saved "version.txt", without writing one here.
    const TLoadedList& list = session.Load(request);
    result.Warnings = list.Warnings;
    // The route is kept only when it is not the literal "direct", so Proxy stays empty for a
    // direct connection.
    if (const QString proxy = session.ProxyRouteText(); proxy != QLatin1String("direct"))
        result.Proxy = proxy;
    // A ProxyCredentials failure keeps its own exit code, and every other failure becomes
    // ListUnavailable. In table mode, Output stays empty.
    if (list.Failure != TListFailure::None) {
        result.ExitCode = list.Failure == TListFailure::ProxyCredentials
                              ? ConsoleExit::ProxyCredentials
                              : ConsoleExit::ListUnavailable;
        result.Error = list.Error;
        if (options.Json)
            result.Output = StatusFailureJson(result.ExitCode, result.Error, list.Warnings);
        return result;
    }
    // Columns goes only to the table; the JSON is never fitted to a width.
    result.Output = options.Json
                        ? StatusJson(list.Products, list.Warnings)
                        : StatusTable(list.Products, session.Translation(), options.Columns);
    return result;
}

// Product fields are written as the product holds them. The same warnings list is repeated in
// every row, and is left out entirely when it is empty.
QByteArray StatusJson(const QList<TInstallerObject*>& products, const QStringList& warnings) {
    QJsonArray rows;
    for (const TInstallerObject* p : products) {
        QJsonObject row{
            {"name", p->ProgramAdi},
            {"code", p->ProgramKodu},
            {"installedVersion", p->InstalledVersion},
            {"installedPath", p->InstalledPath},
            {"oldInstalledVersion", p->OldInstalledVersion},
            {"oldVersionPath", p->OldVersionPath},
            {"webVersion", p->WebVersion},
            {"downloadAddress", p->DownloadAdres},
            {"state", RowKindName(p->RowState.Kind)},
            {"ticked", p->RowState.Ticked.value_or(false)},
            {"locked", p->RowState.Locked},
            {"kpSetupVar", p->KPSetupVar},
            {"kontrolPanelAdres", p->KontrolPanelAdres},
        };
        // Only when there are any, so that a clean load reads as it always did.
        if (!warnings.isEmpty())
            row.insert("warnings", QJsonArray::fromStringList(warnings));
        rows.append(row);
    }
    return QJsonDocument(rows).toJson(QJsonDocument::Indented);
}

// Here the warnings key is always present, as an empty array when there are none. The error and
// each warning pass through PrintableText.
QByteArray StatusFailureJson(int exitCode, const QString& error, const QStringList& warnings) {
    QJsonArray printable;
    for (const QString& warning : warnings)
        printable.append(PrintableText(warning));
    return QJsonDocument(QJsonObject{{"exitCode", exitCode},
                                     {"error", PrintableText(error)},
                                     {"warnings", printable}})
        .toJson(QJsonDocument::Indented);
}

QByteArray StatusTable(const QList<TInstallerObject*>& products, const TTranslate& translate,
                       int columns) {
    using namespace ConsoleTexts;
    // The columns in qorvel-update's order: code and name first.
    QList<QStringList> rows{{Say(translate, Code), Say(translate, Name), Say(translate, Installed),
                             Say(translate, Current), Say(translate, State), Say(translate, Tick)}};
    // A missing version shows as "-". Code and name go through OneLine but stay blank when empty.
    auto orDash = [](const QString& text) { return text.isEmpty() ? QString("-") : OneLine(text); };
    for (const TInstallerObject* p : products) {
        rows.append({OneLine(p->ProgramKodu), OneLine(p->ProgramAdi), orDash(p->InstalledVersion),
                     orDash(p->WebVersion), RowKindText(p->RowState.Kind, translate),
                     TickText(*p, translate)});
    }
    // Only column 1, the name, may be cut. For example, with columns 60 the room is 59; a 70-wide
    // table with a 30-wide name cuts it to max(min(30,8), 30-11) = 19. With columns 0, nothing is
    // cut.
    return TextTable(rows, columns, {1});
}
