// Child program for the process tests. Appends its arguments to the file named by
// ARGV_ECHO_OUT (one argument per line, "--" after the last), waits ARGV_ECHO_SLEEP_MS and
// exits with ARGV_ECHO_EXIT. ARGV_ECHO_INHERITED names a file for what it got from its
// parent: its open descriptors ("fd N TARGET") and the environment entries whose names
// speak of a proxy ("env NAME=VALUE").
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#ifndef _WIN32
extern char** environ;
#endif

namespace {

void reportInherited(const char* file) {
    std::string report;
#ifndef _WIN32
    namespace fs = std::filesystem;
    std::error_code ec;
    // Before the report is opened: only what came from the parent counts.
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", ec)) {
        const std::string n = entry.path().filename().string();
        const fs::path target = fs::read_symlink(entry.path(), ec);
        if (!ec && target.string().rfind("/proc/", 0) != 0)  // the listing's own
            report += "fd " + n + " " + target.string() + "\n";
    }
#endif
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        std::string name = std::string(*e).substr(0, std::string(*e).find('='));
        for (char& c : name)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        if (name.find("proxy") != std::string::npos)
            report += "env " + std::string(*e) + "\n";
    }
    std::ofstream(file, std::ios::binary) << report;
}

}  // namespace

int main(int argc, char** argv) {
    if (const char* inherited = std::getenv("ARGV_ECHO_INHERITED"))
        reportInherited(inherited);
    if (const char* out = std::getenv("ARGV_ECHO_OUT")) {
        std::ofstream file(out, std::ios::app | std::ios::binary);
        for (int i = 1; i < argc; ++i)
            file << '[' << argv[i] << "]\n";
        file << "--\n";
    }
    if (const char* ms = std::getenv("ARGV_ECHO_SLEEP_MS"))
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(ms)));
    const char* code = std::getenv("ARGV_ECHO_EXIT");
    return code ? std::atoi(code) : 0;
}
