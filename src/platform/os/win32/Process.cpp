/*
 * Starts programs for the Windows platform layer. start uses CreateProcessW for a .exe opened with
 * no verb or with "open", and ShellExecuteExW otherwise or when the direct start demands
 * elevation. Before either, the standard handles are made non-inheritable, and CredentialsSetAside
 * trims the environment until start returns. shellExecute starts and forgets, reporting failures
 * through the backend. runAndWait keeps the process handle and polls every 10 ms, pumping messages
 * and the caller's pump, until the program ends or the pump returns false.
 */
#include "platform/os/Process.h"

#include <windows.h>
// after windows.h
#include <shellapi.h>

#include "platform/os/ShellBackend.h"
#include "platform/os/win32/Wide.h"

#include <cwchar>
#include <string>
#include <utility>
#include <vector>

namespace qorvel::os {

namespace {

// The APIs take null for an absent argument, so an empty string becomes null.
const wchar_t* orNull(const std::wstring& s) {
    return s.empty() ? nullptr : s.c_str();
}

void dispatchPendingMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Our proxy credentials stay out of what a started program inherits: they leave the process
// environment for the moment of the start and come back after it.
class CredentialsSetAside {
public:
    CredentialsSetAside() {
        std::vector<std::pair<std::wstring, std::wstring>> entries;
        // The block is a run of NUL-terminated name=value strings ended by an empty one; it is
        // copied into entries before any variable changes.
        if (wchar_t* block = GetEnvironmentStringsW()) {
            for (const wchar_t* e = block; *e != L'\0'; e += wcslen(e) + 1) {
                const std::wstring entry(e);
                const size_t eq = entry.find(L'=', 1);  // "=C:=C:\dir" names start with '='
                if (eq != std::wstring::npos)
                    entries.emplace_back(entry.substr(0, eq), entry.substr(eq + 1));
            }
            FreeEnvironmentStringsW(block);
        }
        for (const auto& [name, value] : entries) {
            const std::string n = win32::narrow(name);
            // Credential variables are removed entirely. Proxy variables are set to what
            // withoutUserInfo returns, and are saved only when that differs, so the destructor
            // restores exactly what was changed.
            if (isCredentialVariable(n)) {
                saved_.emplace_back(name, value);
                SetEnvironmentVariableW(name.c_str(), nullptr);
            } else if (isProxyVariable(n)) {
                const std::wstring bare = win32::wide(withoutUserInfo(win32::narrow(value)));
                if (bare != value) {
                    saved_.emplace_back(name, value);
                    SetEnvironmentVariableW(name.c_str(), bare.c_str());
                }
            }
        }
    }
    // Restores the saved originals once the child has been started with the trimmed environment.
    ~CredentialsSetAside() {
        for (const auto& [name, value] : saved_)
            SetEnvironmentVariableW(name.c_str(), value.c_str());
    }
    CredentialsSetAside(const CredentialsSetAside&) = delete;
    CredentialsSetAside& operator=(const CredentialsSetAside&) = delete;

private:
    std::vector<std::pair<std::wstring, std::wstring>> saved_;
};

// Our standard handles are never handed on: a pipe that reads our output ends with us.
void keepStandardHandles() {
    for (const DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        const HANDLE h = GetStdHandle(which);
        if (h != nullptr && h != INVALID_HANDLE_VALUE)
            SetHandleInformation(h, HANDLE_FLAG_INHERIT, 0);
    }
}

std::wstring expanded(const std::wstring& text) {
    const DWORD n = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
    if (n == 0)
        return text;
    std::wstring out(n, L'\0');
    ExpandEnvironmentStringsW(text.c_str(), out.data(), n);
    out.resize(wcslen(out.c_str()));
    return out;
}

bool isExe(const std::wstring& file) {
    // A case-insensitive suffix test; the name ".exe" alone does not count.
    return file.size() > 4 && _wcsicmp(file.c_str() + file.size() - 4, L".exe") == 0;
}

struct Started {
    bool ok = false;
    HANDLE process = nullptr;  // null when handed to a running program (DDE)
    std::string error;
};

// A program is created without inheriting any handle of ours; one that asks for elevation,
// a document or an address goes through the shell (an elevated program is created by the
// system's elevation service, which hands on no handle of ours either).
Started start(const ShellRequest& request, bool keepProcess) {
    keepStandardHandles();
    // Lives until start returns, so both CreateProcessW and ShellExecuteExW see the trimmed
    // environment.
    CredentialsSetAside aside;
    const std::wstring verb = win32::wide(request.verb), file = expanded(win32::wide(request.file)),
                       params = win32::wide(request.parameters),
                       dir = win32::wide(request.directory);
    Started started;
    if (isExe(file) && (verb.empty() || _wcsicmp(verb.c_str(), L"open") == 0)) {
        // The program path is quoted as the first argument, so spaces in it do not split the
        // command line.
        std::wstring commandLine = L"\"" + file + L"\"";
        if (!params.empty())
            commandLine += L" " + params;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = static_cast<WORD>(request.show);
        PROCESS_INFORMATION info{};
        // bInheritHandles is FALSE, so no handle of ours reaches the child; the command line must
        // be writable, hence data().
        if (CreateProcessW(file.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                           orNull(dir), &startup, &info)) {
            // The thread handle is never used and is closed at once.
            CloseHandle(info.hThread);
            started.ok = true;
            started.process = info.hProcess;
            if (!keepProcess) {
                CloseHandle(info.hProcess);
                started.process = nullptr;
            }
            return started;
        }
        const DWORD why = GetLastError();
        constexpr DWORD ElevationRequired = 740;  // ERROR_ELEVATION_REQUIRED, not in every SDK
        // Only an elevation demand falls through to the shell, which can request elevation; any
        // other error ends the start here.
        if (why != ElevationRequired) {
            started.error = "cannot start " + request.file + ": " + win32::errorText(why);
            return started;
        }
    }
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_DOENVSUBST | SEE_MASK_FLAG_NO_UI;
    if (keepProcess)
        info.fMask |= SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_DDEWAIT;
    info.lpVerb = orNull(verb);
    info.lpFile = file.c_str();
    info.lpParameters = orNull(params);
    info.lpDirectory = orNull(dir);
    info.nShow = request.show;
    if (!ShellExecuteExW(&info)) {
        started.error = "cannot start " + request.file + ": " + win32::errorText(GetLastError());
        return started;
    }
    started.ok = true;
    started.process = keepProcess ? info.hProcess : nullptr;
    return started;
}

}  // namespace

bool backend::shellExecute(const ShellRequest& request) {
    const Started started = start(request, false);
    if (!started.ok)
        backend::reportShellFailure(request.file, started.error);
    return started.ok;
}

RunResult runAndWait(const ShellRequest& request, const WaitPump& pump) {
    RunResult result;
    const Started started = start(request, true);
    if (!started.ok) {
        result.error = started.error;
        return result;
    }
    result.started = true;
    if (!started.process)
        return result;  // handed to a running program (DDE): nothing to wait for
    const HANDLE process = started.process;
    result.pid = long(GetProcessId(process));
    // Waits until the program is ready for input; for a program without a message loop this
    // returns at once.
    WaitForInputIdle(process, INFINITE);
    // An abandoned wait leaves the program running and exitCode as it was.
    while (WaitForSingleObject(process, 10) == WAIT_TIMEOUT) {
        dispatchPendingMessages();
        if (pump && !pump()) {
            result.abandoned = true;
            break;
        }
    }
    DWORD code = 0;
    if (!result.abandoned && GetExitCodeProcess(process, &code))
        result.exitCode = static_cast<int>(code);
    CloseHandle(process);
    return result;
}

}  // namespace qorvel::os
