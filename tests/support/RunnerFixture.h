/*
 * Builds the download tests' world: a local package server, in-memory zip and setup packages, and
 * a machine fixture. PackageServer registers every route and then starts its LocalHttpServer.
 * Tests fill its table with put() and read back what the handlers recorded, all under one mutex,
 * since handlers run off the test's thread. zipBytes and setupBytes write into a TempDir and
 * return the bytes, so no file outlives the call. RunnerMachine holds the prefix and program
 * folder for its lifetime, and SetupRuns reads that prefix's setup log.
 */
#pragma once

// What the download runner's tests and the download window's tests share: a package server
// on 127.0.0.1 (cpp-httplib in a thread), packages made from the real stand-in setup, zips
// made with libzip, and a machine of their own (prefix, program folder, version list).
// Tests that include it link qorvel_demo_common and libzip and define QORVEL_DEMO_SETUP_BIN.
#include <gtest/gtest.h>
#include <httplib.h>
#include <zip.h>

#include <QCryptographicHash>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Payload.h"
#include "installer/base/Genel.h"
#include "installer/list/InstallerClasses.h"
#include "installer/list/VersionList.h"
#include "support/LocalHttpServer.h"
#include "support/PathString.h"
#include "support/QStringPrinter.h"
#include "support/TempDir.h"

namespace qorvel::test {

// Serves /pkg/<name> from a table the test fills, counts the download counter's hits and
// offers the failing transfers: /status/<code>, /hop/<n> (n redirections), /cut/<name>
// (announces the whole body, sends half, drops the line), /slow/<name> (4 KiB every 20 ms),
// /nolength/<name> (chunked, no length announced), /hang/<name> (never answers).
class PackageServer {
public:
    PackageServer() {
        auto& s = http_.server();
        s.Get("/programlar/downsay.php",
              [this](const httplib::Request& req, httplib::Response& res) {
                  std::lock_guard lock(mutex_);
                  // A missing say parameter is recorded as an empty string.
                  counterHits_.push_back(req.get_param_value("say"));
                  res.set_content("1", "text/plain");
              });
        s.Get(R"(/pkg/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            // Logged whether the name is found or not. This also catches the last hop of a /hop
            // chain, while the other failing routes log nothing.
            requests_.push_back(req.path);
            const auto it = files_.find(req.matches[1]);
            if (it == files_.end()) {
                res.status = 404;
                return;
            }
            res.set_content(it->second, "application/octet-stream");
        });
        s.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            res.status = std::stoi(req.matches[1]);
            res.set_content("status", "text/plain");
        });
        s.Get(R"(/hop/(\d+)/(.+))", [](const httplib::Request& req, httplib::Response& res) {
            const int n = std::stoi(req.matches[1]);
            res.status = 302;
            // One hop per request: /hop/3/a.zip goes to /hop/2/a.zip, then /hop/1/a.zip, then
            // /pkg/a.zip; an n of 0 or 1 goes straight to /pkg.
            res.set_header("Location", n <= 1 ? "/pkg/" + std::string(req.matches[2])
                                              : "/hop/" + std::to_string(n - 1) + "/" +
                                                    std::string(req.matches[2]));
        });
        s.Get(R"(/cut/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
            // file() inserts an empty entry for an unknown name, so a later /pkg request for that
            // name answers 200 with no bytes instead of 404.
            const std::string body = file(req.matches[1]);
            res.set_content_provider(body.size(), "application/octet-stream",
                                     [body](size_t offset, size_t, httplib::DataSink& sink) {
                                         // The full size is announced but one write sends only
                                         // half; the next call, at that offset, returns false and
                                         // the line drops. With 1000 bytes, 500 arrive.
                                         if (offset >= body.size() / 2)
                                             return false;
                                         return sink.write(body.data() + offset, body.size() / 2);
                                     });
        });
        s.Get(R"(/nolength/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
            const std::string body = file(req.matches[1]);
            res.set_chunked_content_provider(
                "application/octet-stream", [body](size_t offset, httplib::DataSink& sink) {
                    if (offset >= body.size()) {
                        sink.done();
                        return true;
                    }
                    // At most 16 KiB per chunk, 5 ms apart, until sink.done() ends the body at the
                    // last offset.
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    return sink.write(body.data() + offset,
                                      std::min<size_t>(16384, body.size() - offset));
                });
        });
        s.Get(R"(/hang/(.+))", [this](const httplib::Request&, httplib::Response& res) {
            while (!http_.stopping())  // never answers while the test runs
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            res.status = 500;
        });
        s.Get(R"(/slow/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
            const std::string body = file(req.matches[1]);
            res.set_content_provider(body.size(), "application/octet-stream",
                                     [this, body](size_t offset, size_t, httplib::DataSink& sink) {
                                         // Quits once the server stops, so teardown is not held
                                         // up. At 4 KiB per 20 ms, a 40 KiB body takes ten calls,
                                         // about 200 ms.
                                         if (http_.stopping())
                                             return false;
                                         std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                         const size_t n =
                                             std::min<size_t>(4096, body.size() - offset);
                                         return sink.write(body.data() + offset, n);
                                     });
        });
        // Started only after all routes are in place; the handlers capture this, which is why
        // copying is deleted.
        http_.start();
    }
    PackageServer(const PackageServer&) = delete;
    PackageServer& operator=(const PackageServer&) = delete;

    QString base() const { return QString::fromStdString(http_.base()); }
    QString url(const std::string& path) const { return base() + QString::fromStdString(path); }
    // May be called while the server runs, because the handlers read the table under the same
    // mutex.
    void put(const std::string& name, std::string body) {
        std::lock_guard lock(mutex_);
        files_[name] = std::move(body);
    }
    std::string file(const std::string& name) {
        std::lock_guard lock(mutex_);
        return files_[name];
    }
    std::vector<std::string> counterHits() {
        std::lock_guard lock(mutex_);
        return counterHits_;
    }
    std::vector<std::string> requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    std::mutex mutex_;
    std::map<std::string, std::string> files_;
    std::vector<std::string> counterHits_, requests_;
    // As the last member it is made after, and destroyed before, the mutex and table its handlers
    // use.
    LocalHttpServer http_;
};

struct ZipEntry {
    std::string name;
    std::string data;
};

inline std::string zipBytes(const std::vector<ZipEntry>& entries) {
    TempDir dir;
    const auto file = dir / "p.zip";
    int err = 0;
    // On failure EXPECT_NE records it and an empty string is returned.
    zip_t* z = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    EXPECT_NE(z, nullptr);
    if (z == nullptr)
        return {};
    for (const auto& e : entries) {
        // With freep 0, libzip does not own the buffer and reads it at zip_close, while entries
        // still holds it.
        zip_source_t* src = zip_source_buffer(z, e.data.data(), e.data.size(), 0);
        EXPECT_GE(zip_file_add(z, e.name.c_str(), src, 0), 0);
    }
    EXPECT_EQ(zip_close(z), 0);
    return readFile(file);
}

inline std::string sha256Hex(const std::string& bytes) {
    // Lowercase hex, 64 characters.
    return QCryptographicHash::hash(
               QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
               QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

// The stand-in setup carrying one product.
inline demo::SetupPayload erpPayload(const std::string& version = "8.02.04") {
    // The default version matches the WebVersion that assignErp sets.
    demo::SetupPayload p;
    p.code = "QER8";
    p.version = version;
    p.uninstallKey = "ZENTORA Qorvel ERP 8_is1";
    p.folder = "ERP";
    p.displayName = "Qorvel ERP";
    return p;
}

inline std::string setupBytes(const demo::SetupPayload& payload) {
    TempDir dir;
    const auto file = dir / "setup.exe";
    // If no file was made, the expectation reports the message and readFile then throws.
    const auto st = demo::writePackage(QORVEL_DEMO_SETUP_BIN, payload, file);
    EXPECT_TRUE(st) << st.message;
    return readFile(file);
}

// One machine: a prefix (registry, drives), the program's folder, quiet stand-in setups.
class RunnerMachine {
public:
    // Members exist before the body runs, so the prefix and answer variable are already set; the
    // destructor clears the program folder before they are undone.
    RunnerMachine() { SetAppFolder(Q(app_.path())); }
    ~RunnerMachine() { SetAppFolder(QString()); }
    RunnerMachine(const RunnerMachine&) = delete;
    RunnerMachine& operator=(const RunnerMachine&) = delete;

    std::filesystem::path app() const { return app_.path(); }
    std::filesystem::path temp() const { return app_.path() / "Temp"; }
    std::filesystem::path driveC() const { return prefix_.path() / "drive_c"; }
    const ScopedPrefix& prefix() const { return prefix_; }

    // On failure, ASSERT_TRUE ends only this helper; the calling test continues unless it checks
    // HasFatalFailure.
    void writeVersions(const QStringList& lines) { ASSERT_TRUE(SaveVersionFile(lines)); }

private:
    ScopedPrefix prefix_;
    TempDir app_;
    ScopedEnv answer_{"QORVEL_DEMO_SETUP_ANSWER", "install"};
};

// The stand-in setup's command lines, one per run: its log's fields after the fourth tab.
inline std::vector<std::string> SetupRuns(const ScopedPrefix& prefix) {
    // With no log the stream fails, getline yields nothing and the list is empty.
    std::ifstream in(prefix.path() / "demo-setup.log");
    std::vector<std::string> runs;
    for (std::string line; std::getline(in, line);) {
        size_t at = 0;
        // Each pass skips one tab: for a\tb\tc\td\t/S, at becomes 2, 4, 6, 8 and the run is /S.
        for (int i = 0; i < 4 && at != std::string::npos; ++i)
            at = line.find('\t', at) + 1;
        runs.push_back(line.substr(at));
    }
    return runs;
}

// A product as the list load leaves it.
inline void assignErp(TInstallerObject& p, const QString& downloadAdres,
                      const QString& setupFile = QStringLiteral("qer8setup.exe")) {
    p.AssignPrg("Qorvel ERP", "QER8", "ERP", "ZENTORA Qorvel ERP 8_is1", "ZENTORA Qorvel ERP 7_is1",
                setupFile, "1");
    p.InstallerType = itServer;
    p.DownloadAdres = downloadAdres;
    p.WebVersion = "8.02.04";
    // Called last, so both lookups see the codes and keys AssignPrg just set.
    p.GetInstalledVersion();
    p.GetOldInstalledVersion();
}

}  // namespace qorvel::test
