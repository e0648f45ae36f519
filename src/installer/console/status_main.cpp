// qorvel-status: the installer's list load without a window, for support technicians and
// scripts.
#include <QCoreApplication>
#include <cstdio>

#include "installer/console/ConsoleExit.h"
#include "installer/console/ConsoleOptions.h"
#include "installer/console/StatusReport.h"
#include "platform/os/System.h"

// Help goes to standard output, wrapped to that output's width, and the program ends with the
// success code.
int main(int argc, char** argv) {
    qorvel::os::ignoreFileSizeSignal();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("qorvel-status");

    TStatusOptions options;
    QString error;
    switch (ParseStatusArguments(QCoreApplication::arguments(), options, error)) {
        case TStatusParse::Help:
            std::fputs(StatusUsage(ConsoleColumns(stdout)).toLocal8Bit().constData(), stdout);
            return ConsoleExit::Done;
        case TStatusParse::Error:
            // The parser's message is made printable before it reaches the terminal or the JSON
            // document.
            error = PrintableText(error);
            std::fprintf(stderr, "qorvel-status: %s\n", error.toLocal8Bit().constData());
            // A script that asked for JSON reads why, not an empty output.
            if (QCoreApplication::arguments().contains(QStringLiteral("--json"))) {
                // The failure document goes to standard output, the same place a successful run's
                // report goes, so a script reads one stream either way.
                const QByteArray document = StatusFailureJson(ConsoleExit::Usage, error);
                std::fwrite(document.constData(), 1, size_t(document.size()), stdout);
            }
            return ConsoleExit::Usage;
        case TStatusParse::Run:
            break;
    }
    // Columns are measured only for a real run, and from standard output, where the report is
    // written.
    options.Columns = ConsoleColumns(stdout);
    const TStatusResult result = RunStatus(options);
    if (!result.Proxy.isEmpty())
        std::fprintf(stderr, "qorvel-status: proxy: %s\n", result.Proxy.toLocal8Bit().constData());
    // The proxy and the warnings go to standard error before the report, so standard output holds
    // nothing but the report.
    for (const QString& warning : result.Warnings)
        std::fprintf(stderr, "qorvel-status: warning: %s\n", warning.toLocal8Bit().constData());
    std::fwrite(result.Output.constData(), 1, static_cast<size_t>(result.Output.size()), stdout);
    // The error is printed after the report; the exit code comes from the run itself, not from
    // whether an error text exists.
    if (!result.Error.isEmpty())
        std::fprintf(stderr, "qorvel-status: %s\n", result.Error.toLocal8Bit().constData());
    return result.ExitCode;
}
