// Child program for the process tests. Appends its arguments to the file named by
// ARGV_ECHO_OUT (one argument per line, "--" after the last), waits ARGV_ECHO_SLEEP_MS and
// exits with ARGV_ECHO_EXIT.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

int main(int argc, char** argv) {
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
