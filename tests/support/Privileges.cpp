#include "support/Privileges.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qorvel::test {

int runAsUnprivileged(const std::function<bool()>& body, std::string* skipReason) {
    const pid_t pid = fork();
    if (pid < 0) {
        if (skipReason)
            *skipReason = "fork failed";
        return -1;
    }
    if (pid == 0) {
        if (geteuid() == 0) {
            const uid_t nobody = 65534;
            if (setgroups(0, nullptr) != 0 || setresgid(nobody, nobody, nobody) != 0 ||
                setresuid(nobody, nobody, nobody) != 0)
                _exit(77);
        }
        _exit(body() ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 2;
    if (code == 77 && skipReason)
        *skipReason = "cannot drop privileges in this environment";
    return code;
}

}  // namespace qorvel::test
