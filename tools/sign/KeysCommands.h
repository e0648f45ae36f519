#pragma once

#include <string>
#include <vector>

// qorvel-sign's commands for the keys documents: a first draft, the next version's draft from
// the current document, a root key's signature (several holders sign one after another, each
// on their own machine) and publishing into the server's keys/ folder, which refuses a
// document the previous roots would not vouch for.
namespace qorvel::sign {

// The usage lines of these commands.
extern const char* const kKeysUsage;

// Runs `command` when it is one of these; nullopt-like -1 when it is not.
int runKeysCommand(const std::string& command, std::vector<std::string> args);

}  // namespace qorvel::sign
