/*
 * Supplies the command-line pieces the two console programs share. TSharedOptions builds their
 * common options, worded for each program. EmptyOptionValue rejects an option given with an empty
 * value, ConsoleColumns finds the width of the output, and WrappedHelp lays out the help for that
 * width. WrappedHelp wraps the usage and description, then writes each option and argument through
 * AddEntry. AddEntry puts the names in a left column with the description beside or below them,
 * wrapped by Wrap.
 */
#include "installer/console/ConsoleOptions.h"

#include <QStringList>
#include <algorithm>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX  // std::max and std::clamp below
#endif
#include <io.h>
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

// Only options whose effect differs get two wordings; Language, Proxy and Help read the same in
// both programs.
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
      Json("json", program == Status ? "Print one JSON array of objects, one per product; on a "
                                       "failure one object with exitCode and error instead."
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

QString EmptyOptionValue(const QCommandLineParser& parser,
                         std::initializer_list<const QCommandLineOption*> options) {
    // Options are checked in the order passed and only the first empty one is named, by its first
    // name, e.g. "--timeout needs a value".
    for (const QCommandLineOption* given : options)
        if (parser.isSet(*given) && parser.value(*given).isEmpty())
            return "--" + given->names().front() + " needs a value";
    return {};
}

int ConsoleColumns(std::FILE* stream) {
#ifdef _WIN32
    CONSOLE_SCREEN_BUFFER_INFO info{};
    // The C stream is mapped to its CRT descriptor and then to its Win32 handle. The width is that
    // of the visible window, not the buffer: Left 0 and Right 119 give 120.
    const HANDLE handle = HANDLE(_get_osfhandle(_fileno(stream)));
    if (GetConsoleScreenBufferInfo(handle, &info))
        return info.srWindow.Right - info.srWindow.Left + 1;
#else
    winsize size{};
    // isatty keeps a pipe or a file from being queried; a reported width of zero falls through to
    // COLUMNS.
    if (isatty(fileno(stream)) && ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
#endif
    bool ok = false;
    const int columns = qEnvironmentVariable("COLUMNS").trimmed().toInt(&ok);
    // COLUMNS of " 100 " gives 100; an empty, non-numeric, negative or zero value gives 0, which
    // WrappedHelp turns into 80.
    return ok && columns > 0 ? columns : 0;
}

namespace {

// `text`'s paragraphs as lines of at most `width` characters, broken between words; a word
// longer than a line is broken where it must.
QStringList Wrap(const QString& text, qsizetype width) {
    // Any width under 10 is raised to 10, so chopping a long word still makes progress.
    width = std::max<qsizetype>(width, 10);
    QStringList lines;
    for (const QString& paragraph : text.split(u'\n')) {
        QString line;
        for (QString word : paragraph.split(u' ', Qt::SkipEmptyParts)) {
            // An over-long word first ends the line in progress, then leaves width-sized chunks.
            // With width 10, a 23-character word gives two lines of 10, and its last 3 characters
            // start the next line.
            while (word.size() > width) {
                if (!line.isEmpty())
                    lines << line;
                line.clear();
                lines << word.left(width);
                word = word.mid(width);
            }
            // The 1 counts the joining blank. With width 10, "abcd" plus "efghi" makes 10 and
            // fits, but "abcd" plus "efghij" makes 11 and starts a new line.
            if (!line.isEmpty() && line.size() + 1 + word.size() > width) {
                lines << line;
                line.clear();
            }
            line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
        }
        // The last line of each paragraph is kept even when empty, so a blank line in the text
        // stays a blank line.
        lines << line;
    }
    return lines;
}

// Names on the left, the wrapped description beside them; below them when the names are
// wider than their column.
void AddEntry(QString& text, const QString& names, const QString& description, int columns) {
    const qsizetype indent = 2;
    // The names' column takes up to a third of the line, and never leaves less than 20 for
    // the description.
    const qsizetype column = std::clamp<qsizetype>(columns / 3, 12, 30);
    // With column 26, the names fit beside their description only up to 22 characters: 2 of
    // indent, the names and 2 blanks must stay within 26.
    const bool beside = columns - column >= 20 && indent + names.size() + 2 <= column;
    const qsizetype at = beside ? column : indent + 4;
    // The description stops one column short of the edge: with 80 columns and a column of 26, it
    // wraps at 53.
    const QStringList lines = Wrap(description, columns - 1 - at);
    QString first = QString(indent, u' ') + names;
    if (beside) {
        text += first.leftJustified(at) + lines.value(0) + u'\n';
    } else {
        text += first + u'\n' + QString(at, u' ') + lines.value(0) + u'\n';
    }
    for (qsizetype i = 1; i < lines.size(); ++i)
        text += QString(at, u' ') + lines[i] + u'\n';
}

}  // namespace

QString WrappedHelp(const QString& usage, const QString& description,
                    const QList<QCommandLineOption>& options,
                    const QList<std::pair<QString, QString>>& arguments, int columns) {
    if (columns <= 0)
        columns = 80;
    QString text = Wrap("Usage: " + usage, columns - 1).join(u'\n') + u'\n';
    text += Wrap(description, columns - 1).join(u'\n') + u'\n';
    text += QStringLiteral("\nOptions:\n");
    for (const QCommandLineOption& option : options) {
        QStringList names;
        for (const QString& name : option.names())
            names << (name.size() == 1 ? "-" : "--") + name;
        QString shown = names.join(QStringLiteral(", "));
        if (!option.valueName().isEmpty())
            shown += " <" + option.valueName() + ">";
        AddEntry(text, shown, option.description(), columns);
    }
    // The Arguments heading appears only when there are arguments to list.
    if (!arguments.isEmpty()) {
        text += QStringLiteral("\nArguments:\n");
        for (const auto& argument : arguments)
            AddEntry(text, argument.first, argument.second, columns);
    }
    return text;
}
