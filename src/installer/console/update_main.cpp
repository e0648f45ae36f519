// qorvel-update: the installer's processing run from the command line, for scheduled
// updates of many machines.
#include <QCoreApplication>
#include <cstdio>

#include <unistd.h>

#include <QJsonArray>

#include "installer/console/ConsoleOptions.h"
#include "installer/console/MirrorSyncConsole.h"
#include "installer/console/StatusReport.h"
#include "installer/console/UpdateCli.h"
#include "installer/console/UpdateConsole.h"
#include "platform/os/StopRequest.h"
#include "platform/os/System.h"

int main(int argc, char** argv) {
    qorvel::os::ignoreFileSizeSignal();
    qorvel::os::catchStopRequests();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("qorvel-update");

    TUpdateOptions options;
    QString error;
    switch (ParseUpdateArguments(QCoreApplication::arguments(), options, error)) {
        case TUpdateParse::Help:
            std::fputs(UpdateUsage(ConsoleColumns(stdout)).toLocal8Bit().constData(), stdout);
            return ConsoleExit::Done;
        case TUpdateParse::Error:
            error = PrintableText(error);
            std::fprintf(stderr, "qorvel-update: %s\n", error.toLocal8Bit().constData());
            // A script that asked for JSON gets its document even now.
            if (QCoreApplication::arguments().contains(QStringLiteral("--json"))) {
                const QByteArray document = UpdateJson(ConsoleExit::Usage, error, QJsonArray());
                std::fwrite(document.constData(), 1, size_t(document.size()), stdout);
            }
            return ConsoleExit::Usage;
        case TUpdateParse::Run:
            break;
    }
    TUpdateConsole console;
    if (options.Json) {
        // Standard output carries the document alone: what the setups print goes to
        // standard error with the rest.
        const int document = dup(fileno(stdout));
        std::FILE* out = document >= 0 ? fdopen(document, "w") : nullptr;
        if (out != nullptr && dup2(fileno(stderr), fileno(stdout)) >= 0)
            console.Out = out;
    }
    // Redrawn progress only for a person watching; piped or logged, now and then.
    ChooseProgress(console, options.Json, isatty(fileno(stderr)) != 0);
    console.Columns = [] { return ConsoleColumns(stderr); };
    if (!options.Json)
        console.TableColumns = ConsoleColumns(stdout);
    if (!options.MirrorDirectory.isEmpty())
        return RunMirrorSync(options, console);
    return RunUpdate(options, console);
}
