#pragma once

#include <QString>
#include <QStringList>

#include "platform/Translate.h"

// The run log "Temp/installer.log" beside the program: one line per event of a product's
// download and setup, so support staff can see what happened. Writing it never fails a run.
// It speaks the run's language: its texts are Turkish in the code and go through the run's
// translator.
namespace RunLog {

QString FilePath();  // TempFolder() + "installer.log"

// The run's translator, set by whoever starts a list load; none: Turkish. It must stay
// callable until the next call: a front end that ends its language sets another.
void SetTranslate(TTranslate translate);
// The translator set last; none: Turkish.
TTranslate CurrentTranslate();
// `turkish` through the run's translator, then its %1, %2 ... filled with `args` in one pass
// (an argument holding "%2" stays as it is).
QString Text(const char* turkish, const QStringList& args = {});

// Appends "<yyyy-MM-dd hh:mm:ss>\t<code>\t<text>" and a line end. `text` is in the run's
// language already.
void Append(const QString& code, const QString& text);
// Appends Text(turkish, args).
void Append(const QString& code, const char* turkish, const QStringList& args = {});

// From now on, every link, page or document the shell could not open gets its line
// ("nothing opened <what>: <why>"), also when the desktop's opener fails after the fact.
void RecordShellFailures();

}  // namespace RunLog
