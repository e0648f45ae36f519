// qorvel-demo-server: the maker's web server and the control panel's update service for the
// demo and for tests. Builds its packages from the demo folder into the data folder at start,
// then serves until SIGINT or SIGTERM.
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iostream>
#include <mutex>
#include <string>
#include <system_error>

#include "DemoServer.h"
#include "platform/os/System.h"

#ifndef QORVEL_DEMO_SOURCE_DIR
// Used when the build defines no demo folder; it is also pasted into the usage text by literal
// concatenation, so it must stay a plain string literal.
#define QORVEL_DEMO_SOURCE_DIR ""
#endif
#ifndef QORVEL_DEMO_SETUP_PROGRAM
// The fallback defaultSetupProgram returns when no qorvel-demo-setup lies beside this executable.
#define QORVEL_DEMO_SETUP_PROGRAM ""
#endif

namespace fs = std::filesystem;
using namespace qorvel::demo;

namespace {

// The bracketed defaults mirror the values main sets before parsing (demo-data, 18731, 3056), so a
// change to one belongs in both places.
const char* const kUsage =
    "usage: qorvel-demo-server [options]\n"
    "  --data DIR            data folder; packages are built into it   [./demo-data]\n"
    "  --demo DIR            demo description (catalogue.txt, packages.ini)\n"
    "                        [" QORVEL_DEMO_SOURCE_DIR
    "]\n"
    "  --setup-program FILE  the stand-in setup to package [qorvel-demo-setup]\n"
    "  --bind ADDRESS        address to listen on                      [127.0.0.1]\n"
    "  --port N              web server port, 0 = any free one         [18731]\n"
    "  --kp-port N           control panel update service port, 0 = any free one,\n"
    "                        -1 = none                                 [3056]\n"
    "  --port-file FILE      write \"web=N\" and \"kp=N\" lines there once listening\n"
    "  --throttle N          send every body at N bytes per second     [unlimited]\n"
    "  --fault PATH=SPEC     fail on PATH (path, path?query, or kp:path): SPEC is\n"
    "                        status:CODE, drop:BYTES (close after that much body),\n"
    "                        dropfirst:BYTES (the same, the first request only),\n"
    "                        delay:MS, or several joined by \",\"; repeatable\n"
    "  --publish CODE=VER    publish VER instead of the version packages.ini gives\n"
    "  --sign KEYFILE        sign the version list with this private key (qorvel-sign keygen),\n"
    "                        valid for a week from each request\n"
    "  --version-lines FILE  add FILE's lines to the version list (\"{host}\" stands for the\n"
    "                        request's host): packages put below the data folder\n"
    "  --quiet               no request log\n";

// Every command-line mistake ends the same way: the problem and the full usage go to stderr, and
// main returns this status at once.
int usage(const std::string& problem) {
    std::cerr << "qorvel-demo-server: " << problem << "\n" << kUsage;
    return 64;
}

// Digits only (stoi would take " 80", "+80" and "80x"); "-1" where the service can be off.
std::optional<int> parsePort(const std::string& text, bool allowOff) {
    // -1 is accepted only when allowOff is set, which is --kp-port alone; "--port -1" fails the
    // digit check below.
    if (allowOff && text == "-1")
        return -1;
    // Five digits at most keeps stoi far from overflow; 99999 passes here and is turned away by
    // the range check, while "0" passes and means any free port.
    if (text.empty() || text.size() > 5 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const int n = std::stoi(text);
    if (n > 65535)
        return std::nullopt;
    return n;
}

// The port file goes through a temporary file beside it and a rename, so readers never see
// half of it.
bool writePortFile(const fs::path& file, int web, int kp, std::string* why) {
    // The ".part" file sits beside the target, on the same file system, so the rename replaces the
    // old file in one step.
    const fs::path temp = file.string() + ".part";
    {
        std::ofstream out(temp, std::ios::trunc);
        out << "web=" << web << "\nkp=" << kp << "\n";
        // A failed open also shows here, because writing to an unopened stream sets failbit and
        // flush then tests false.
        if (!out.flush()) {
            *why = "cannot write the port file " + temp.string();
            return false;
        }
    }
    std::error_code ec;
    fs::rename(temp, file, ec);
    if (ec) {
        // Removes the temporary so no .part file is left behind after a failed rename.
        fs::remove(temp, ec);
        *why = "cannot write the port file " + file.string() + ": " + ec.message();
        return false;
    }
    return true;
}

fs::path defaultSetupProgram(const char* argv0) {
    std::error_code ec;
    // On Linux, /proc/self/exe names the real executable even when it was started through a link
    // or PATH; where it cannot be read, argv0 is used as given.
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        self = argv0;
    // Beside this program when both were copied together, else the build tree's.
    if (fs::path beside = self.parent_path() / "qorvel-demo-setup"; fs::exists(beside, ec))
        return beside;
    return QORVEL_DEMO_SETUP_PROGRAM;
}

}  // namespace

int main(int argc, char** argv) {
    qorvel::os::ignoreFileSizeSignal();
    BuildOptions build;
    build.dataFolder = "demo-data";
    build.demoFolder = QORVEL_DEMO_SOURCE_DIR;
    build.setupProgram = defaultSetupProgram(argv[0]);
    ServerOptions options;
    options.webPort = 18731;
    options.kpPort = 3056;
    fs::path portFile;
    bool quiet = false;

    // Options are read left to right, so the last of a repeated option wins; --fault and --publish
    // instead add one entry per name, and a repeated name overwrites.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Consumes the following argument by advancing i, so the loop skips it; nullopt when the
        // option is the last argument.
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc)
                return std::nullopt;
            return std::string(argv[++i]);
        };
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (arg == "--quiet") {
            quiet = true;
            continue;
        }
        // Every option except --help and --quiet takes a value, and it is fetched before the name
        // is checked, so an unknown option given last is reported as needing a value.
        const auto v = value();
        if (!v)
            return usage(arg + " needs a value");
        if (arg == "--sign") {
            std::string why;
            options.signingKey = qorvel::sign::readKeyFile(*v, &why);
            if (!options.signingKey)
                return usage("--sign: " + why);
        } else if (arg == "--data") {
            build.dataFolder = *v;
        } else if (arg == "--demo") {
            build.demoFolder = *v;
        } else if (arg == "--setup-program") {
            build.setupProgram = *v;
        } else if (arg == "--bind") {
            options.bindAddress = *v;
        } else if (arg == "--port" || arg == "--kp-port") {
            const auto port = parsePort(*v, arg == "--kp-port");
            if (!port)
                return usage("bad port " + *v);
            (arg == "--port" ? options.webPort : options.kpPort) = *port;
        } else if (arg == "--port-file") {
            portFile = *v;
            // A bare file name lives in the current folder; the folder is checked now so a bad
            // path fails before the package build rather than after the servers listen.
            const fs::path folder =
                portFile.parent_path().empty() ? fs::path(".") : portFile.parent_path();
            std::error_code ec;
            if (portFile.filename().empty() || !fs::is_directory(folder, ec))
                return usage("--port-file " + *v + ": no such folder " + folder.string());
        } else if (arg == "--version-lines") {
            std::ifstream in(*v);
            if (!in)
                return usage("--version-lines: cannot read " + *v);
            // Empty lines are dropped, and the others are kept exactly as read, spaces included.
            for (std::string line; std::getline(in, line);)
                if (!line.empty())
                    options.extraVersionLines.push_back(line);
        } else if (arg == "--throttle") {
            // Digits only: stoull would take "-5" as a huge rate and "10k" as 10.
            try {
                // After this check, stoull can still throw out_of_range for a number beyond 64
                // bits, which the catch turns into the same usage error.
                if (v->empty() || v->find_first_not_of("0123456789") != std::string::npos)
                    throw std::invalid_argument(*v);
                options.throttle = std::stoull(*v);
            } catch (const std::exception&) {
                return usage("bad throttle " + *v);
            }
        } else if (arg == "--fault" || arg == "--publish") {
            // Splitting on the last '=' lets the path carry '=' while the spec or version cannot:
            // "/x?a=b=status:503" gives the key "/x?a=b" and the spec "status:503"; an empty name
            // is refused, but an empty value is not.
            const auto eq = v->rfind('=');
            if (eq == std::string::npos || eq == 0)
                return usage(arg + " wants NAME=VALUE, got " + *v);
            if (arg == "--publish") {
                build.versionOverrides[v->substr(0, eq)] = v->substr(eq + 1);
                continue;
            }
            std::string why;
            const auto fault = parseFault(v->substr(eq + 1), &why);
            if (!fault)
                return usage(why);
            options.faults[v->substr(0, eq)] = *fault;
        } else {
            return usage("unknown option " + arg);
        }
    }
    if (options.bindAddress != "127.0.0.1" && options.bindAddress != "localhost" &&
        options.bindAddress != "::1")
        std::cerr << "qorvel-demo-server: warning: listening on " << options.bindAddress
                  << ", not only on this computer\n";

    std::string why;
    // Made absolute so the printed folder and the one handed to buildDemoData and DemoServer name
    // the same full path.
    build.dataFolder = fs::absolute(build.dataFolder);
    std::cout << "Building the demo packages into " << build.dataFolder.string() << " ..."
              << std::endl;
    auto data = buildDemoData(build, &why);
    if (!data) {
        std::cerr << "qorvel-demo-server: " << why << "\n";
        return 1;
    }

    // Signals are taken by this thread alone, with sigwait, once the servers run.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // This mask is set before start creates the server threads, and new threads inherit it, so
    // SIGINT and SIGTERM wait for the sigwait below instead of ending the process or reaching a
    // server thread.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    // Static, so the captureless log lambda can use it from the server threads; the startup banner
    // takes the same lock so its lines never interleave with request lines.
    static std::mutex logMutex;
    if (!quiet) {
        options.log = [](const std::string& line) {
            std::lock_guard lock(logMutex);
            std::cout << line << std::endl;
        };
    }
    DemoServer server(std::move(*data), build.dataFolder, options);
    if (!server.start(&why)) {
        std::cerr << "qorvel-demo-server: " << why << "\n";
        return 1;
    }
    {
        std::lock_guard lock(logMutex);
        std::cout << "Web server:    " << server.webAddress() << "/\n";
        // kpPort is -1 when the control panel service is off, and then no line is printed.
        if (server.kpPort() > 0)
            std::cout << "Control panel: " << server.kpAddress() << "/\n";
        std::cout << "Status page:   " << server.webAddress() << "/status" << std::endl;
    }
    // Written only after start, so the file holds the ports actually bound rather than 0; if it
    // cannot be written, the servers are stopped before exiting.
    if (!portFile.empty() && !writePortFile(portFile, server.webPort(), server.kpPort(), &why)) {
        std::cerr << "qorvel-demo-server: " << why << "\n";
        server.stop();
        return 1;
    }

    int signal = 0;
    sigwait(&signals, &signal);
    std::cout << "Stopping." << std::endl;
    // Stopping waits for connections in progress (a throttled download, a delay fault);
    // the process ends within a second whatever they do.
    auto stopped = std::async(std::launch::async, [&server] { server.stop(); });
    // The future from std::async would block in its destructor, and so would server's; _Exit skips
    // all destructors, ending the process while connections stay open.
    if (stopped.wait_for(std::chrono::milliseconds(700)) != std::future_status::ready) {
        std::cout << "Connections still open; leaving them." << std::endl;
        std::_Exit(0);
    }
    // Reached only once stop has returned, so server's destructor has nothing left to wait for.
    return 0;
}
