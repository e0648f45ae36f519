#include "support/Privileges.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace qorvel::test {

namespace {

struct Nobody {
    uid_t uid = 65534;
    gid_t gid = 65534;
};

// Looked up before fork: the child of a threaded test may only make plain system calls.
Nobody lookUpNobody() {
    Nobody n;
    if (const passwd* p = getpwnam("nobody")) {
        n.uid = p->pw_uid;
        n.gid = p->pw_gid;
    }
    return n;
}

bool dropTo(const Nobody& n) {
    return setgroups(0, nullptr) == 0 && setresgid(n.gid, n.gid, n.gid) == 0 &&
           setresuid(n.uid, n.uid, n.uid) == 0;
}

struct ChildCodes {
    int dropFailed;  // exit code of a child that could not drop its rights
    int noExit;      // result when the child did not exit on its own
};

// Runs `body` in a child, as "nobody" when the test runs as root; returns the child's exit
// code, -1 when no child was made.
int runInChild(const std::function<int()>& body, ChildCodes codes) {
    const bool root = geteuid() == 0;
    const Nobody nobody = root ? lookUpNobody() : Nobody{};
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        if (root && !dropTo(nobody))
            _exit(codes.dropFailed);
        _exit(body());
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return codes.noExit;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : codes.noExit;
}

}  // namespace

int runAsUnprivileged(const std::function<bool()>& body, std::string* skipReason) {
    const int code = runInChild([&body] { return body() ? 0 : 1; }, {77, 2});
    if (code == -1 && skipReason)
        *skipReason = "fork failed";
    if (code == 77 && skipReason)
        *skipReason = "cannot drop privileges in this environment";
    return code;
}

int RunWithoutWriteRights(const std::filesystem::path& registryFile,
                          const std::function<int()>& probe) {
    namespace fs = std::filesystem;
    const fs::path folder = registryFile.parent_path();
    if (geteuid() != 0) {
        fs::permissions(registryFile,
                        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        fs::permissions(folder,
                        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
        const int result = probe();
        fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add);
        return result;
    }
    // The child must be able to reach and read what root made.
    chmod(folder.c_str(), 0755);
    chmod(registryFile.c_str(), 0644);
    return runInChild(probe, {100, -1});
}

}  // namespace qorvel::test
