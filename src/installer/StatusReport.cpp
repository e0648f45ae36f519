/*
 * Implements the command-line status report. It parses the options, loads the catalogue and the
 * version list as the window does but without a window, and prints each product's versions and row
 * state as a text table or a JSON array. ParseStatusArguments fills TStatusOptions, and RunStatus
 * passes them to LoadListWithoutWindow. That function reads the settings and the language file,
 * sets the web server and the proxy override, fetches or reads both documents, and verifies them
 * when there are trusted keys. It then applies the version list to the products read from the
 * catalogue and the registry. Server texts in table rows and every load error pass through
 * PrintableText.
 */
#include "installer/StatusReport.h"

#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>

#include "installer/Catalogue.h"
#include "installer/DocumentLines.h"
#include "installer/InstallerClasses.h"
#include "installer/ListLoad.h"
#include "installer/MirrorSource.h"
#include "installer/ProxySetup.h"
#include "installer/ServerConfig.h"
#include "installer/VersionList.h"
#include "ztlib/ZtStorage.h"

namespace {

// Built afresh by each parse and by StatusUsage, so the help text and the accepted options come
// from the same list.
struct TOptionNames {
    QCommandLineOption catalogue{"catalogue", "Read the catalogue from FILE instead of the server.",
                                 "FILE"};
    QCommandLineOption versions{"versions",
                                "Read the version list from FILE instead of the server.", "FILE"};
    QCommandLineOption installType{
        "install-type", "Install type 0-3 (1 server, 2 client, 3 both) instead of settings.ini.",
        "N"};
    QCommandLineOption language{"language", "Behave as with the language file FILE loaded.",
                                "FILE"};
    QCommandLineOption appFolder{"app-folder",
                                 "Folder of settings.ini and language.lng (default: beside "
                                 "this program).",
                                 "DIR"};
    QCommandLineOption json{"json", "Print one JSON array of objects."};
    QCommandLineOption mirrorSource{"mirror-source",
                                    "Read the documents from the mirror ADDRESS (an http:// "
                                    "address or a folder) instead of the settings' Mirror=.",
                                    "ADDRESS"};
    QCommandLineOption timeout{
        "timeout", "Give up a fetch that receives nothing for SECONDS (default 60).", "SECONDS"};
    QCommandLineOption proxy{"proxy",
                             "Use the proxy URL (http://host:port), or \"direct\" for none, "
                             "instead of settings.ini and the system's settings. Credentials: "
                             "QORVEL_PROXY_USER and QORVEL_PROXY_PASSWORD.",
                             "URL"};
    QCommandLineOption help{QStringList{"h", "help"}, "Show this help."};
};

// Of the exit statuses named here, RunStatus chooses between 2 and 3; the help text only describes
// the others.
void AddOptions(QCommandLineParser& parser, const TOptionNames& o) {
    parser.setApplicationDescription(
        "Lists the products of the catalogue with their installed and current versions and what "
        "the installer offers for each.\nExit status: 0 success, 1 bad arguments, 2 a document "
        "cannot be fetched, read or verified, 3 the proxy asked for credentials that were not "
        "given or were refused.");
    parser.addOptions({o.catalogue, o.versions, o.installType, o.language, o.appFolder, o.json,
                       o.mirrorSource, o.timeout, o.proxy, o.help});
}

QString OneLine(const QString& text) {
    return PrintableText(text);
}

// A row whose tick is not decided yet reads as unticked.
QString TickText(const TInstallerObject& p) {
    QString text = p.RowState.Ticked.value_or(false) ? "ticked" : "unticked";
    if (p.RowState.Locked)
        text += ", locked";
    return text;
}

}  // namespace

// Line breaks, tabs, NUL and other control characters would split a row, shift its columns or
// reach the terminal as commands; each becomes a blank.
QString PrintableText(QString text) {
    // Covers tab, CR, LF and NUL (control characters) and the Unicode line and paragraph
    // separators. "a\tb" becomes "a b", and the length never changes.
    for (QChar& c : text) {
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Separator_Line ||
            category == QChar::Separator_Paragraph)
            c = u' ';
    }
    return text;
}

QString StatusUsage() {
    QCommandLineParser parser;
    TOptionNames names;
    AddOptions(parser, names);
    return parser.helpText();
}

// Help is answered before positional arguments are checked, so "-h extra" still gives Help.
// options is replaced only after a clean parse, so an error from the parser or a stray argument
// leaves the caller's options untouched.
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
    for (const QCommandLineOption* given :
         {&o.catalogue, &o.versions, &o.language, &o.appFolder, &o.mirrorSource}) {
        // An explicit empty value such as --catalogue= would otherwise read as "not given" and
        // quietly fall back to the server.
        if (parser.isSet(*given) && parser.value(*given).isEmpty()) {
            error = "--" + given->names().front() + " needs a value";
            return TStatusParse::Error;
        }
    }
    if (parser.isSet(o.proxy)) {
        options.Proxy = parser.value(o.proxy).trimmed();
        // This assignment also clears error when the value is usable. A value that is only blanks
        // was trimmed to empty, and ProxyOptionProblem refuses it.
        if (error = ProxyOptionProblem(options.Proxy); !error.isEmpty())
            return TStatusParse::Error;
    }
    if (parser.isSet(o.installType)) {
        bool ok = false;
        const int type = parser.value(o.installType).toInt(&ok);
        // toInt fails on text such as "two", and any number outside itNone..itServerClient is
        // refused, so the cast below only sees an accepted value.
        if (!ok || type < itNone || type > itServerClient) {
            error = "--install-type takes 0, 1, 2 or 3";
            return TStatusParse::Error;
        }
        options.InstallType = static_cast<TInstallType>(type);
    }
    if (parser.isSet(o.timeout)) {
        bool ok = false;
        // Both "0" and "abc" end in the same message: the second fails toInt, and the first fails
        // the range.
        options.TimeoutSeconds = parser.value(o.timeout).toInt(&ok);
        if (!ok || options.TimeoutSeconds < 1 || options.TimeoutSeconds > 86400) {
            error = "--timeout takes a number of seconds from 1 to 86400";
            return TStatusParse::Error;
        }
    }
    return TStatusParse::Run;
}

// On failure the list has Error set, no products and no owner, whatever was loaded before;
// warnings gathered so far stay in it.
TLoadedList LoadListWithoutWindow(const TStatusOptions& options, const TDocumentFetch& fetch,
                                  bool keepVersionFile, bool keepListIssued) {
    TLoadedList list;
    auto fail = [&list](const QString& why) {
        list.Error = OneLine(why);
        list.Products.clear();
        list.Owner.reset();
        return std::move(list);
    };
    // Applied before the settings and language paths are taken.
    if (!options.AppFolder.isEmpty())
        SetAppFolder(options.AppFolder);

    // The settings the installer keeps beside itself, with its defaults.
    const QString settingsFile = SettingsFilePath();
    list.SettingsFile = settingsFile;
    TZtStorage settings;
    AddInstallerSettings(settings);
    if (!settings.SetFileName(settingsFile))
        return fail("cannot read the settings: " + settings.ErrorString());

    // A language file that is there but cannot be read is reported, not taken for none.
    const QString languageFile =
        options.LanguageFile.isEmpty() ? LanguageFilePath() : options.LanguageFile;
    QString languageError;
    const std::optional<bool> language = LanguageFilePresent(languageFile, languageError);
    // Three outcomes. When the check cannot answer, the load fails with its reason. When a file
    // named by --language is absent, the load fails. When the default file is absent, TurkishTexts
    // is set.
    if (!language || (!*language && !options.LanguageFile.isEmpty()))
        return fail("cannot read the language file " +
                    (language ? languageFile + ": no such file" : languageError));
    list.TurkishTexts = !*language;
    if (*language)
        list.LanguageFile = languageFile;
    const TCatalogueSettings catalogueSettings =
        CatalogueSettingsFrom(settings, options.InstallType, !*language);

    // The load's own error is not asked for, so an unreadable file leaves the default server
    // settings.
    qorvel::ServerConfig server = qorvel::ServerConfig::load(settingsFile);
    if (!options.MirrorSource.isEmpty())
        server.Mirror = options.MirrorSource;
    // The counter and the rows' pages use it after the load, as in the window.
    SetWebServer(server);
    SetProxyOverride(options.Proxy);
    list.Warnings += ReportUnusableKeys(server);
    const QString webAddress = server.WebAddress;
    auto document = [&](const QString& file, const QString& address, const char* what,
                        QString& error) -> std::optional<QByteArray> {
        // A file given on the command line is read instead of fetched; either way the error is
        // prefixed with the name of the document.
        std::optional<QByteArray> body;
        if (!file.isEmpty()) {
            body = ReadDocumentFile(file, error);
        } else {
            body = fetch(address, options.TimeoutSeconds, error);
        }
        if (!body)
            error = QString("cannot read the %1: %2").arg(what, error);
        return body;
    };

    QString error;
    std::optional<QByteArray> catalogue, versions;
    // Both documents come from FetchListDocuments, mirror included, only when neither file is
    // given. When one file is given, the other is fetched straight from the web address and not
    // from the mirror.
    if (options.CatalogueFile.isEmpty() && options.VersionsFile.isEmpty()) {
        // From the mirror when one is set, checked as the maker's documents are.
        TListDocuments documents = FetchListDocuments(server, fetch, options.TimeoutSeconds);
        if (!documents.Error.isEmpty())
            return fail(documents.Error);
        list.Warnings += documents.Notes;
        list.FromMirror = documents.FromMirror;
        catalogue = std::move(documents.Catalogue);
        versions = std::move(documents.VersionList);
    } else {
        catalogue =
            document(options.CatalogueFile, CatalogueAddress(webAddress), "catalogue", error);
        if (!catalogue)
            return fail(error);
        versions =
            document(options.VersionsFile, VersionListAddress(webAddress), "version list", error);
        if (!versions)
            return fail(error);
    }
    // Without trusted keys the documents are used unverified. With keys, a refusal fails the load,
    // and its text depends on whether the documents came from a mirror.
    if (!server.TrustedKeys.isEmpty()) {
        const TListVerdict verdict =
            VerifyLists(*catalogue, *versions, server.TrustedKeys, settingsFile);
        if (!verdict.Accepted())
            return fail(ListRefusalText(verdict, !list.FromMirror.isEmpty()));
        // A folder without write rights keeps no time; the list is used all the same.
        if (keepListIssued && !KeepListIssued(settings, verdict.Issued))
            list.Warnings << OneLine(ListIssuedNotKeptWarning(settings.ErrorString()));
    }

    // The registry is read once for every product; one that cannot be read is no answer.
    list.Owner = std::make_unique<QObject>();
    QString registryError;
    list.Products =
        LoadProducts(list.Owner.get(), DocumentLines(*catalogue), catalogueSettings, registryError);
    if (!registryError.isEmpty())
        return fail("cannot read the registry: " + registryError);
    const QStringList versionLines = DocumentLines(*versions);
    // As the window: a folder without write rights keeps no "version.txt"; the list in
    // memory serves all the same.
    if (keepVersionFile)
        (void)SaveVersionFile(versionLines);
    list.Versions = TVersionList(versionLines);
    ApplyVersionList(list.Products, list.Versions);
    return list;
}

TStatusResult RunStatus(const TStatusOptions& options, const TDocumentFetch& fetch) {
    TStatusResult result;
    // Read as the installer reads its saved "version.txt", without writing one here.
    const TLoadedList list = LoadListWithoutWindow(options, fetch);
    result.Warnings = list.Warnings;
    // Only a route other than "direct" is reported, a refusal included.
    if (const QString proxy = ProxyRouteText(CatalogueAddress()); proxy != QLatin1String("direct"))
        result.Proxy = proxy;
    if (!list.Error.isEmpty()) {
        // 3 only when a proxy asked for credentials that were missing or refused in this run; any
        // other load failure is 2.
        result.ExitCode = ProxyCredentialsFailed() ? 3 : 2;
        result.Error = list.Error;
        return result;
    }
    result.Output =
        options.Json ? StatusJson(list.Products, list.Warnings) : StatusTable(list.Products);
    return result;
}

// Every row carries the same warnings array, because the warnings belong to the whole load. With
// no products, the warnings do not appear at all.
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

QByteArray StatusTable(const QList<TInstallerObject*>& products) {
    // The columns in qorvel-update's order: code and name first.
    QList<QStringList> rows{{"CODE", "NAME", "INSTALLED", "CURRENT", "STATE", "TICK"}};
    // Empty versions show "-", while an empty code or name stays empty.
    auto orDash = [](const QString& text) { return text.isEmpty() ? QString("-") : OneLine(text); };
    for (const TInstallerObject* p : products) {
        rows.append({OneLine(p->ProgramKodu), OneLine(p->ProgramAdi), orDash(p->InstalledVersion),
                     orDash(p->WebVersion), RowKindName(p->RowState.Kind), TickText(*p)});
    }
    return TextTable(rows);
}

// Column widths come from the widest cell. Every cell but a row's last is padded to that width
// plus two blanks, so no line ends in blanks. With the header "CODE" and a code "AB", the first
// column is 4 wide and "AB" is followed by four blanks.
QByteArray TextTable(const QList<QStringList>& rows) {
    // The first row sets the number of columns.
    QList<qsizetype> widths(rows.front().size(), 0);
    for (const QStringList& row : rows)
        for (qsizetype i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], row[i].size());
    QString text;
    for (const QStringList& row : rows) {
        QString line;
        for (qsizetype i = 0; i < row.size(); ++i)
            line += i + 1 < row.size() ? row[i].leftJustified(widths[i] + 2) : row[i];
        text += line + "\n";
    }
    return text.toUtf8();
}
