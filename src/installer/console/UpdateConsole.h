#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <functional>

// Where the run writes: `out` gets the JSON document (or the plan and the summary), `err`
// the human-readable lines; `terminal` redraws one progress line per product in place.
struct TUpdateConsole {
    std::FILE* Out = stdout;
    std::FILE* Err = stderr;
    bool Terminal = false;
    // Not on a terminal and no JSON: the current transfer's percent as a line now and then.
    bool ProgressLines = false;
    std::function<int()> Columns;  // the terminal's width now; 0 or none: unknown
    int TableColumns = 0;          // the width the table on `Out` fits into; 0: any
};

// How the current transfer's progress shows: redrawn in place whenever a person watches
// standard error (with --json too, whose document goes elsewhere); piped or logged, as a line
// now and then, except beside a JSON document.
void ChooseProgress(TUpdateConsole& console, bool json, bool errIsTerminal);

// "12.3 MiB", "?" for an unknown size.
QString SizeLabel(qint64 bytes);

// The human-readable side of `qorvel-update`: one line per step, or on a terminal one line per
// product that is redrawn in place with the transfer's figures.
class TConsoleLines {
public:
    explicit TConsoleLines(const TUpdateConsole& console) : console_(console) {}

    void Line(const QString& text);
    void Step(const QString& code, const QString& text);
    // `kept`: bytes a continued transfer already had; they did not arrive now.
    void TransferBegins(qint64 kept = 0) {
        clock_.start();
        kept_ = kept;
        quarterShown_ = 0;
        total_ = -1;
    }
    // Percent, size, speed and time left, redrawn on a terminal; elsewhere, when the console
    // asks for it, a line at each quarter.
    void Progress(int percent, qint64 received, qint64 total);
    // The body is in: piped, its last quarter is told even when the runner's throttle held
    // back the final figures.
    void TransferEnded(qint64 received);
    void EndRedraw();

private:
    void Redraw(const QString& text);

    TUpdateConsole console_;
    QString step_;
    QElapsedTimer clock_;
    qint64 kept_ = 0;
    bool redrawn_ = false;
    int quarterShown_ = 0;
    qint64 total_ = -1;  // of the transfer under way, as its progress gave it
};
