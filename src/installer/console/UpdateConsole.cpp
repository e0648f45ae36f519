/*
 * Writes the human-readable side of an unattended update run to the console's error stream.
 * ChooseProgress decides once whether TConsoleLines redraws one line in place (a terminal) or
 * prints whole lines, with progress lines only when no JSON document is made. TConsoleLines keeps
 * the current step text, the transfer clock, the bytes kept and the last quarter printed. Step
 * must come before Progress for a transfer's figures to carry their product code, and
 * TransferBegins resets the figures for each transfer. Any plain line first ends a redrawn one
 * with a newline so it is not drawn over.
 */
#include "installer/console/UpdateConsole.h"

#include <algorithm>
#include <cstdio>

#include "installer/base/Genel.h"
#include "installer/base/PrintableText.h"

// A negative size stands for an unknown one and shows as "?"; zero gets its own label, and
// anything else goes through SizeText64.
QString SizeLabel(qint64 bytes) {
    if (bytes < 0)
        return QStringLiteral("?");
    // The download window's units.
    return bytes == 0 ? QStringLiteral("0 Byte") : SizeText64(bytes);
}

// A terminal always redraws, with or without JSON; piped JSON gets no progress lines. Example:
// json=true, errIsTerminal=false gives Terminal=false, ProgressLines=false.
void ChooseProgress(TUpdateConsole& console, bool json, bool errIsTerminal) {
    console.Terminal = errIsTerminal;
    console.ProgressLines = !json && !errIsTerminal;
}

// Closes any redrawn progress line first, then prints each line of a multi-line text on its own,
// filtered and ended with a newline, and flushes so a log sees it at once.
void TConsoleLines::Line(const QString& text) {
    EndRedraw();
    // Server and file text is printed, never obeyed: each line without control characters.
    for (const QString& line : text.split(u'\n'))
        std::fprintf(console_.Err, "%s\n", PrintableText(line).toLocal8Bit().constData());
    std::fflush(console_.Err);
}

// Remembers "CODE: text" as the prefix later progress lines show; on a terminal it replaces the
// line in place, elsewhere it is a line of its own.
void TConsoleLines::Step(const QString& code, const QString& text) {
    step_ = code + ": " + text;
    if (console_.Terminal)
        Redraw(step_);
    else
        Line(step_);
}

void TConsoleLines::Progress(int percent, qint64 received, qint64 total) {
    total_ = total;
    if (!console_.Terminal) {
        // A log or a pipe gets a few lines, never one per block received.
        const int quarter = total > 0 ? std::clamp(percent, 0, 100) / 25 : 0;
        if (console_.ProgressLines && quarter > quarterShown_) {
            quarterShown_ = quarter;
            Line(QString("%1  %2%  %3 / %4")
                     .arg(step_)
                     .arg(quarter * 25)
                     .arg(SizeLabel(received), SizeLabel(total)));
        }
        return;
    }
    QString text = step_;
    if (total > 0)
        text += QString("  %1%").arg(std::clamp(percent, 0, 100));
    text += "  " + SizeLabel(received) + " / " + SizeLabel(total);
    // Speed counts only the bytes that arrived since TransferBegins, without the kept ones.
    // Example: kept 4 MB, received 10 MB after 3000 ms gives 2 MB/s; with a total of 20 MB, the 10
    // MB left take 5 s, shown "0:05". Before the clock starts, no speed is shown.
    const qint64 ms = clock_.isValid() ? clock_.elapsed() : 0;
    if (ms > 0) {
        const double perSecond =
            double(std::max<qint64>(received - kept_, 0)) * 1000.0 / double(ms);
        text += "  " + SizeLabel(qint64(perSecond)) + "/s";
        if (total > 0 && perSecond > 0) {
            const qint64 left = qint64(double(total - received) / perSecond);
            text += QString("  %1:%2 left").arg(left / 60).arg(left % 60, 2, 10, QChar('0'));
        }
    }
    Redraw(text);
}

// Only when piped and only when the whole known total arrived: Progress is replayed at 100% so the
// last quarter line appears. A terminal, an unknown total (no Progress yet leaves it at -1) or a
// short body prints nothing.
void TConsoleLines::TransferEnded(qint64 received) {
    if (console_.Terminal || total_ <= 0 || received < total_)
        return;
    Progress(100, received, total_);
}

// Does nothing when no redraw is pending, so it can be called before any output.
void TConsoleLines::EndRedraw() {
    if (redrawn_) {
        std::fputs("\n", console_.Err);
        redrawn_ = false;
    }
}

void TConsoleLines::Redraw(const QString& text) {
    // One line that never wraps: a wrapped one could not be drawn over in place.
    QString line = PrintableText(text);
    const int columns = console_.Columns ? console_.Columns() : 0;
    // Cut to one column short of the width so the cursor stays on the row. Example: 80 columns and
    // 95 characters give 79. An unknown width (0 or no callback) keeps the line whole.
    if (columns > 1 && line.size() >= columns)
        line = line.left(columns - 1);
    // The carriage return goes back to column one and ESC[K clears what is left of a longer
    // earlier line.
    std::fprintf(console_.Err, "\r%s\033[K", line.toLocal8Bit().constData());
    std::fflush(console_.Err);
    redrawn_ = true;
}
