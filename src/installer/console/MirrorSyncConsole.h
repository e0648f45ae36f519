#pragma once

#include "installer/console/UpdateCli.h"

// The sync's table words besides qorvel-update's, before translation.
namespace MirrorConsoleTexts {
inline constexpr char File[] = "DOSYA";
inline constexpr char LeaveOut[] = "dışarıda bırakıldı";
inline constexpr char Remove[] = "silme";
inline constexpr char Refused[] = "alınmadı";
}  // namespace MirrorConsoleTexts

// `qorvel-update --mirror DIR`: the mirror sync with its lines, its table or its JSON. The
// exit codes are qorvel-update's: 0 the mirror is up to date; 1 a package failed or was left
// out, or the sync was stopped; 2 the settings or the documents could not be read, or were
// refused; 3 usage; 4 another sync holds the mirror's lock; 5 the lock cannot be made.
// Catch stop requests (qorvel::os) before.
int RunMirrorSync(const TUpdateOptions& options, const TUpdateConsole& console);
