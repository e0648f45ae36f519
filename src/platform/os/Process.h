#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/os/Status.h"

namespace qorvel::os {

// Show modes as ShellExecute takes them.
enum ShowMode : int { SwHide = 0, SwShowNormal = 1, SwShow = 5 };

// One request to the shell's open action (ShellExecuteExW). `file` is a program, a document
// or an address; `parameters` is one command-line string, split by the Windows rules.
struct ShellRequest {
    std::string verb;  // "" (default), "open", "OPEN"
    std::string file;
    std::string parameters;
    std::string directory;  // "" = none
    int show = SwShowNormal;
};

// Hands the request to the shell and returns at once (nothing waits for the program).
// False when the shell could not start anything.
bool shellExecute(const ShellRequest& request);

// Tests replace the shell with a recorder so that no browser or program opens.
// Returns the previous hook; an empty hook restores the real shell.
using ShellHook = std::function<bool(const ShellRequest&)>;
ShellHook setShellHook(ShellHook hook);

// Hears of each shell request that opened nothing, with the file and why: at once when nothing
// could be started, or later, from another thread, when the desktop's opener ends with a
// failure. Returns the previous sink; an empty one hears nothing.
using ShellFailureSink = std::function<void(const std::string& file, const std::string& why)>;
ShellFailureSink setShellFailureSink(ShellFailureSink sink);

struct RunResult {
    bool started = false;
    bool abandoned = false;  // the pump said stop: the program may still be running
    int exitCode = -1;
    long pid = 0;       // the program's process id once started (0 when unknown)
    std::string error;  // why it did not start
};

// Called between the slices of a wait; true to go on waiting, false to stop (the
// application is ending). An empty pump waits to the end.
using WaitPump = std::function<bool()>;

// Starts the program and waits for it without a time limit, in slices of 10 ms, calling
// `pump` after every slice in which the program has not ended (so windows stay alive).
// When the pump says stop, the wait ends at once and the program is left running.
RunResult runAndWait(const ShellRequest& request, const WaitPump& pump);

// A started program never gets our proxy credentials: the variables that hold them are left
// out of its environment, and a proxy address variable (http_proxy ...) loses its
// "user:password@" part.
bool isCredentialVariable(const std::string& name);
bool isProxyVariable(const std::string& name);
std::string withoutUserInfo(const std::string& address);

// Splits one command-line string into arguments by the rules Windows programs use
// (CommandLineToArgvW for arguments after the program name).
std::vector<std::string> splitCommandLine(const std::string& commandLine);

}  // namespace qorvel::os
