// The demo server's request path check. A small data folder holds files, a folder, links that
// point out of it and back in; beside it lie a secret file and a folder whose name starts like
// the data folder's. No path either port accepts may open a file outside the data folder.
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "DemoServer.h"
#include "FuzzCheck.h"

namespace {

namespace fs = std::filesystem;

struct Fixture {
    fs::path root, data;
    std::string dataReal;  // the data folder as the system resolves it, with a trailing "/"

    Fixture() {
        char pattern[] = "/tmp/qorvel-fuzz-path-XXXXXX";
        root = mkdtemp(pattern);
        data = root / "data";
        fs::create_directories(data / "sub");
        fs::create_directories(data / "kontrolpanel");
        fs::create_directories(root / "outside");
        fs::create_directories(root / "data-other");
        for (const fs::path& file :
             {data / "index.html", data / "sub/a.txt", data / "kontrolpanel/qok8setup.exe",
              root / "outside/secret.txt", root / "data-other/x.txt"})
            std::ofstream(file) << "x";
        fs::create_directory_symlink("../outside", data / "link_out");
        fs::create_symlink("../outside/secret.txt", data / "secret_link");
        fs::create_directory_symlink("sub", data / "link_in");
        fs::create_symlink("../index.html", data / "kontrolpanel/back_in.exe");
        fs::create_symlink("../../outside/secret.txt", data / "kontrolpanel/out.exe");
        dataReal = fs::canonical(data).string() + "/";
    }
    ~Fixture() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

// What opening the file would reach: the system resolves the path as far as its first NUL.
void checkInside(const Fixture& f, const fs::path& file) {
    char resolved[PATH_MAX];
    FUZZ_CHECK(realpath(file.c_str(), resolved) != nullptr);
    FUZZ_CHECK(std::string(resolved).starts_with(f.dataReal));
    struct stat st {};
    FUZZ_CHECK(stat(resolved, &st) == 0 && S_ISREG(st.st_mode));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Fixture fixture;
    const std::string path(reinterpret_cast<const char*>(data), size);
    if (const auto file = qorvel::demo::webFile(fixture.data, path))
        checkInside(fixture, *file);
    if (const auto file = qorvel::demo::controlPanelFile(fixture.data, path))
        checkInside(fixture, *file);
    return 0;
}
