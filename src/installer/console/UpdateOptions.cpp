/*
 * Turns the unattended update's command line into TUpdateOptions and builds its help text.
 * TOptionNames holds every option, including those shared with the other console commands through
 * TSharedOptions. OptionList hands the same list to the parser and to the help, so UpdateUsage and
 * ParseUpdateArguments agree on the options. Parsing checks the options in a fixed order and stops
 * at the first problem with an error text. On a parse failure or a help request, `options` is left
 * as the caller passed it; otherwise it is reset to the defaults first.
 */
#include "installer/console/UpdateCli.h"

#include <QCommandLineParser>

#include "installer/base/ControlPanelAddress.h"
#include "installer/base/Genel.h"
#include "installer/console/ConsoleOptions.h"
#include "installer/site/ProxySetup.h"

namespace {

// Each option with its help text and value name. The reference members point into `shared`, which
// is declared before them so it is built first.
struct TOptionNames {
    QCommandLineOption all{"all", "Every product the installer window ticks by itself."};
    QCommandLineOption dryRun{"dry-run", "Print the plan; download and change nothing."};
    QCommandLineOption downloadOnly{"download-only", "Only download the packages into DIR.", "DIR"};
    QCommandLineOption mirror{"mirror",
                              "Make or bring up to date the mirror folder DIR from the maker's "
                              "server (no CODE, no --all).",
                              "DIR"};
    QCommandLineOption quick{"quick", "Quick installation (the setups run with /SILENT)."};
    QCommandLineOption noOverlap{"no-overlap",
                                 "Transfer no package while a setup runs: one product after "
                                 "the other."};
    QCommandLineOption setupTimeout{
        "setup-timeout",
        "Report a setup that has not ended after SECONDS as failed and leave it running; "
        "the products after it are not reached (default 3600).",
        "SECONDS"};
    QCommandLineOption retries{"retries",
                               "Try a failed package transfer up to N more times, after 2, 4, 8 "
                               "... seconds (default 3).",
                               "N"};
    QCommandLineOption minSpeed{
        "min-speed",
        "Fail a fetch or a package transfer that receives on average less than BYTES a second "
        "over the speed window (default 1024; 0: no floor).",
        "BYTES"};
    QCommandLineOption minSpeedWindow{
        "min-speed-window", "The time --min-speed averages over (default 60).", "SECONDS"};
    QCommandLineOption deadline{"deadline",
                                "Stop the whole run after SECONDS, as SIGTERM does (default: "
                                "no limit).",
                                "SECONDS"};
    QCommandLineOption drive{"drive", "Store the drive of first installations (default C).",
                             "LETTER"};
    QCommandLineOption kpIp{"kp-ip", "Store the control panel server's address (client).",
                            "ADDRESS"};
    QCommandLineOption kpPort{"kp-port", "Store the control panel's update port (client).", "PORT"};
    TSharedOptions shared{TSharedOptions::Update};
    const QCommandLineOption& timeout = shared.Timeout;
    const QCommandLineOption& json = shared.Json;
    const QCommandLineOption& installType = shared.InstallType;
    const QCommandLineOption& language = shared.Language;
    const QCommandLineOption& appFolder = shared.AppFolder;
    const QCommandLineOption& proxy = shared.Proxy;
    const QCommandLineOption& mirrorSource = shared.MirrorSource;
    const QCommandLineOption& help = shared.Help;
};

// The help's list of exit statuses is only text: nothing here checks it against the codes the run
// returns.
const char Description[] =
    "Installs or updates the installer's products without a window and without a person: "
    "every product the window ticks by itself (--all), or the products whose CODEs are "
    "given.\n"
    "Exit status: 0 everything asked for is done, or nothing to do; 1 at least one "
    "product failed (the others were done) or the run was stopped (a signal, --deadline); 2 "
    "the list could not "
    "be loaded (server, registry, settings); 3 usage error (an unknown product code too), or "
    "no install type stored; 4 another processing run is in progress on this machine; 5 "
    "the machine's run lock cannot be created; 6 the proxy asked for credentials that were not "
    "given or were refused. With --mirror: 1 a package failed or was refused, 2 the "
    "documents could not be fetched or were refused, 4 another sync holds the mirror's "
    "lock, 5 that lock cannot be created.";
const char CodeHelp[] = "A product code of the catalogue.";

// One list feeds both the parser and the help. An option in TOptionNames but not in this list is
// rejected by the parser as unknown.
QList<QCommandLineOption> OptionList(const TOptionNames& o) {
    return {o.all,       o.dryRun,    o.downloadOnly, o.mirror,  o.mirrorSource, o.quick,
            o.noOverlap, o.timeout,   o.setupTimeout, o.retries, o.minSpeed,     o.minSpeedWindow,
            o.deadline,  o.json,      o.installType,  o.drive,   o.kpIp,         o.kpPort,
            o.language,  o.appFolder, o.proxy,        o.help};
}

void AddOptions(QCommandLineParser& parser, const TOptionNames& o) {
    parser.setApplicationDescription(QString::fromUtf8(Description));
    parser.addPositionalArgument("CODE", CodeHelp, "[CODE...]");
    parser.addOptions(OptionList(o));
}

// Leaves `value` at its default when the option is absent. Otherwise the text must convert to an
// int within [low, high], and on failure the error names the option's first name. Example:
// "--retries 11" with 0..10 gives "--retries takes a number from 0 to 10".
bool ReadNumber(const QCommandLineParser& parser, const QCommandLineOption& option, int low,
                int high, int& value, QString& error) {
    if (!parser.isSet(option))
        return true;
    bool ok = false;
    value = parser.value(option).toInt(&ok);
    if (!ok || value < low || value > high) {
        error = QString("--%1 takes a number from %2 to %3")
                    .arg(option.names().front())
                    .arg(low)
                    .arg(high);
        return false;
    }
    return true;
}

}  // namespace

QString UpdateUsage(int columns) {
    // A fresh TOptionNames is made only for its texts; CODE gets the same help text the parser
    // gets.
    TOptionNames names;
    return WrappedHelp("qorvel-update [options] [CODE...]", QString::fromUtf8(Description),
                       OptionList(names), {{"CODE", CodeHelp}}, columns);
}

TUpdateParse ParseUpdateArguments(const QStringList& arguments, TUpdateOptions& options,
                                  QString& error) {
    QCommandLineParser parser;
    TOptionNames o;
    AddOptions(parser, o);
    // parse rather than process: an unknown option or a missing value returns the parser's error
    // text to the caller instead of ending the program.
    if (!parser.parse(arguments)) {
        error = parser.errorText();
        return TUpdateParse::Error;
    }
    // Help is answered before every other check and before `options` is reset, so "--help" with
    // otherwise wrong arguments still shows the help.
    if (parser.isSet(o.help))
        return TUpdateParse::Help;
    // Reset so every option not given takes its default, even when the caller's struct held an
    // earlier run's values.
    options = TUpdateOptions{};
    error = EmptyOptionValue(parser, {&o.downloadOnly, &o.mirror, &o.mirrorSource, &o.language,
                                      &o.appFolder, &o.kpIp, &o.drive});
    // A non-empty text from EmptyOptionValue stops parsing with that text as the error.
    if (!error.isEmpty())
        return TUpdateParse::Error;
    options.All = parser.isSet(o.all);
    // Each code once, whatever its letter case.
    for (const QString& code : parser.positionalArguments()) {
        // A blank code is an error, not skipped. A repeat that differs only in letter case keeps
        // the first spelling. Example: "abc ABC def" gives the codes abc and def.
        if (code.trimmed().isEmpty()) {
            error = "an empty product code";
            return TUpdateParse::Error;
        }
        if (!options.Codes.contains(code, Qt::CaseInsensitive))
            options.Codes << code;
    }
    options.MirrorDirectory = parser.value(o.mirror);
    options.List.MirrorSource = parser.value(o.mirrorSource);
    // A mirror sync chooses no products, so codes, --all, --download-only and --dry-run are
    // refused with it. Without --mirror, exactly one of --all and codes is needed.
    if (!options.MirrorDirectory.isEmpty()) {
        if (options.All || !options.Codes.isEmpty() || parser.isSet(o.downloadOnly) ||
            parser.isSet(o.dryRun)) {
            error = "--mirror takes no product codes, --all, --download-only nor --dry-run";
            return TUpdateParse::Error;
        }
    } else if (options.All == !options.Codes.isEmpty()) {
        error = options.All ? "give either --all or product codes, not both"
                            : "give --all or at least one product code";
        return TUpdateParse::Error;
    }
    options.DryRun = parser.isSet(o.dryRun);
    options.DownloadDirectory = parser.value(o.downloadOnly);
    options.Quick = parser.isSet(o.quick);
    options.Overlap = !parser.isSet(o.noOverlap);
    options.Json = parser.isSet(o.json);
    options.List.LanguageFile = parser.value(o.language);
    options.List.AppFolder = parser.value(o.appFolder);
    options.KpIp = parser.value(o.kpIp);
    // Upper-cased before the check, so "d" is stored as "D". More than one character, or a
    // character outside A to Z after upper-casing (an accented letter, a digit), is refused.
    options.Drive = parser.value(o.drive).toUpper();
    if (parser.isSet(o.drive) &&
        (options.Drive.size() != 1 || options.Drive[0] < u'A' || options.Drive[0] > u'Z')) {
        error = "--drive takes one letter";
        return TUpdateParse::Error;
    }
    // Limits: network wait from 1 s to a day, setup from 1 s to a week, 0 to 10 retries, a speed
    // floor of up to 1 GiB a second, a window of up to an hour, and a deadline of up to 30 days.
    // The first failing check sets the error, and the checks after it are not run.
    if (!ReadNumber(parser, o.timeout, 1, 86400, options.List.TimeoutSeconds, error) ||
        !ReadNumber(parser, o.setupTimeout, 1, 7 * 86400, options.SetupTimeoutSeconds, error) ||
        !ReadNumber(parser, o.retries, 0, 10, options.Retries, error) ||
        !ReadNumber(parser, o.minSpeed, 0, 1 << 30, options.MinSpeed, error) ||
        !ReadNumber(parser, o.minSpeedWindow, 1, 3600, options.MinSpeedWindowSeconds, error) ||
        !ReadNumber(parser, o.deadline, 1, 30 * 86400, options.DeadlineSeconds, error))
        return TUpdateParse::Error;
    if (parser.isSet(o.proxy)) {
        // Trimmed before ProxyOptionProblem checks it; a non-empty problem text becomes the error.
        options.List.Proxy = parser.value(o.proxy).trimmed();
        if (error = ProxyOptionProblem(options.List.Proxy); !error.isEmpty())
            return TUpdateParse::Error;
    }
    if (parser.isSet(o.installType)) {
        int type = 0;
        // The number must lie between itServer and itServerClient, so the cast below only sees
        // values in that range.
        if (!ReadNumber(parser, o.installType, itServer, itServerClient, type, error))
            return TUpdateParse::Error;
        options.List.InstallType = static_cast<TInstallType>(type);
    }
    // The address is checked as given, untrimmed; when the option is absent KpIp stays empty and
    // no check runs.
    if (parser.isSet(o.kpIp) &&
        CheckControlPanelAddress(options.KpIp) != TControlPanelProblem::None) {
        error = "--kp-ip takes an IPv4 address or a host name";
        return TUpdateParse::Error;
    }
    // The port is checked as text, then stored as its trimmed integer; when absent, KpPort keeps
    // no value.
    if (parser.isSet(o.kpPort)) {
        if (CheckControlPanelPort(parser.value(o.kpPort)) != TControlPanelProblem::None) {
            error = "--kp-port takes a number from 1 to 65535";
            return TUpdateParse::Error;
        }
        options.KpPort = parser.value(o.kpPort).trimmed().toInt();
    }
    return TUpdateParse::Run;
}
