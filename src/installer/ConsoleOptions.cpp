/*
 * Builds the command-line options shared by two programs, with each option's help text chosen from
 * the TProgram value passed in. It also reports the first of a given set of options that was
 * supplied with an empty value. The constructor only names and describes the options; a caller
 * adds them to a QCommandLineParser and parses before EmptyOptionValue reads that parser.
 * Language, Proxy and Help read the same for both programs, while the other options word their
 * help differently for Status.
 */
#include "installer/ConsoleOptions.h"

// An option given a third argument, such as "DIR" or "N", takes a value; Json and Help have none
// and act as switches. Help answers to both -h and --help.
TSharedOptions::TSharedOptions(TProgram program)
    : AppFolder("app-folder",
                program == Status ? "Folder of settings.ini and language.lng (default: beside "
                                    "this program)."
                                  : "Folder of settings.ini, language.lng and Temp (default: "
                                    "beside this program).",
                "DIR"),
      Language("language", "Behave as with the language file FILE loaded.", "FILE"),
      InstallType("install-type",
                  program == Status
                      ? "Install type 0-3 (1 server, 2 client, 3 both) instead of settings.ini."
                      : "Store the install type first: 1 server, 2 client, 3 server and client.",
                  "N"),
      Timeout("timeout",
              program == Status ? "Give up a fetch that receives nothing for SECONDS (default 60)."
                                : "Give up a fetch or a package transfer that receives nothing "
                                  "for SECONDS (default 60).",
              "SECONDS"),
      Json("json", program == Status ? "Print one JSON array of objects."
                                     : "Print one JSON document on standard output; everything "
                                       "else goes to standard error."),
      Proxy("proxy",
            "Use the proxy URL (http://host:port), or \"direct\" for none, instead of "
            "settings.ini and the system's settings. Credentials: QORVEL_PROXY_USER and "
            "QORVEL_PROXY_PASSWORD.",
            "URL"),
      MirrorSource("mirror-source",
                   program == Status
                       ? "Read the documents from the mirror ADDRESS (an http:// address or a "
                         "folder) instead of settings.ini's Mirror=."
                       : "Read the documents and the packages from the mirror ADDRESS (an "
                         "http:// address or a folder) instead of settings.ini's Mirror=.",
                   "ADDRESS"),
      Help(QStringList{"h", "help"}, "Show this help.") {}

// Options are checked in the order given, and the first one set with an empty value decides the
// result. For example, "--timeout=" gives "--timeout needs a value". An empty QString means none
// was found.
QString EmptyOptionValue(const QCommandLineParser& parser,
                         std::initializer_list<const QCommandLineOption*> options) {
    for (const QCommandLineOption* given : options)
        if (parser.isSet(*given) && parser.value(*given).isEmpty())
            return "--" + given->names().front() + " needs a value";
    return {};
}
