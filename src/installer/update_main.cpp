// qorvel-update: the installer's processing run from the command line, for scheduled
// updates of many machines.
#include <QCoreApplication>
#include <cstdio>

#include <unistd.h>

#include "installer/UpdateCli.h"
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
            std::fputs(UpdateUsage().toLocal8Bit().constData(), stdout);
            return UpdateExit::Done;
        case TUpdateParse::Error:
            std::fprintf(stderr, "qorvel-update: %s\n", error.toLocal8Bit().constData());
            return UpdateExit::Usage;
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
    // Redrawn progress only for a person watching; logs and --json get plain lines.
    console.Terminal = !options.Json && isatty(fileno(stderr)) != 0;
    return RunUpdate(options, console);
}
