#pragma once

#include <QString>

// The run log "Temp/installer.log" beside the program: one line per event of a product's
// download and setup, so support staff can see what happened. Writing it never fails a run.
namespace RunLog {

QString FilePath();  // TempFolder() + "installer.log"

// Appends "<yyyy-MM-dd hh:mm:ss>\t<code>\t<text>" and a line end.
void Append(const QString& code, const QString& text);

}  // namespace RunLog
