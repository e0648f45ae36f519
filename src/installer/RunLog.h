#pragma once

#include <QString>

// The run log "Temp/installer.log" beside the program: one line per event of a product's
// download and setup, so support staff can see what happened. Writing it never fails a run.
namespace RunLog {

QString FilePath();  // TempFolder() + "installer.log"

// Appends "<yyyy-MM-dd hh:mm:ss>\t<code>\t<text>" and a line end.
void Append(const QString& code, const QString& text);

// From now on, every link, page or document the shell could not open gets its line
// ("nothing opened <what>: <why>"), also when the desktop's opener fails after the fact.
void RecordShellFailures();

}  // namespace RunLog
