#include "platform/os/Process.h"

#include <windows.h>
// after windows.h
#include <shellapi.h>

#include "platform/os/ShellBackend.h"
#include "platform/os/win32/Wide.h"

namespace qorvel::os {

namespace {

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

}  // namespace

bool backend::shellExecute(const ShellRequest& request) {
    const std::wstring verb = win32::wide(request.verb), file = win32::wide(request.file),
                       params = win32::wide(request.parameters),
                       dir = win32::wide(request.directory);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_DOENVSUBST | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = orNull(verb);
    info.lpFile = file.c_str();
    info.lpParameters = orNull(params);
    info.lpDirectory = orNull(dir);
    info.nShow = request.show;
    if (ShellExecuteExW(&info))
        return true;
    backend::reportShellFailure(request.file, win32::errorText(GetLastError()));
    return false;
}

RunResult runAndWait(const ShellRequest& request, const WaitPump& pump) {
    RunResult result;
    const std::wstring verb = win32::wide(request.verb), file = win32::wide(request.file),
                       params = win32::wide(request.parameters),
                       dir = win32::wide(request.directory);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask =
        SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_DDEWAIT | SEE_MASK_DOENVSUBST | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = orNull(verb);
    info.lpFile = file.c_str();
    info.lpParameters = orNull(params);
    info.lpDirectory = orNull(dir);
    info.nShow = request.show;
    if (!ShellExecuteExW(&info)) {
        result.error = "cannot start " + request.file + ": " + win32::errorText(GetLastError());
        return result;
    }
    result.started = true;
    if (!info.hProcess)
        return result;  // handed to a running program (DDE): nothing to wait for
    result.pid = long(GetProcessId(info.hProcess));
    WaitForInputIdle(info.hProcess, INFINITE);
    while (WaitForSingleObject(info.hProcess, 10) == WAIT_TIMEOUT) {
        dispatchPendingMessages();
        if (pump && !pump()) {
            result.abandoned = true;
            break;
        }
    }
    DWORD code = 0;
    if (!result.abandoned && GetExitCodeProcess(info.hProcess, &code))
        result.exitCode = static_cast<int>(code);
    CloseHandle(info.hProcess);
    return result;
}

}  // namespace qorvel::os
