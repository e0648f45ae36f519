#pragma once

#include <vector>

// The exit codes of qorvel-update and qorvel-status, one table for both: a script reads the
// same number for the same failure from either program.
namespace ConsoleExit {
inline constexpr int Done = 0;             // everything asked for is done, or nothing to do
inline constexpr int Failed = 1;           // a product failed (the others ran), or stopped
inline constexpr int ListUnavailable = 2;  // server, refused list, registry or settings
inline constexpr int Usage = 3;
inline constexpr int Busy = 4;              // another processing run holds the machine's lock
inline constexpr int CannotLock = 5;        // the machine's lock file cannot be made or opened
inline constexpr int ProxyCredentials = 6;  // the proxy's credentials are missing or refused
// Reserved for what the site's policy brings; no run gives them yet.
inline constexpr int ProgramsInUse = 7;  // products left because their programs are in use
inline constexpr int RestartNeeded = 8;  // done, but the computer must restart
inline constexpr int OutsideWindow = 9;  // outside the maintenance window

// One code for a run whose products ended differently: the lowest of 1, 6, 7, 8 and 9 that
// applies, so a failure is never hidden behind a milder result. 2 to 5 end a run as a whole
// before any product: when one is given it wins (the lowest, should several be). 0 when
// nothing else applies; an unknown code counts as a failure.
int Mixed(const std::vector<int>& codes);
}  // namespace ConsoleExit
