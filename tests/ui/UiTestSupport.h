#pragma once

// What the window tests share: a local web server standing in for the maker's, the modal
// driver and the waits, and a fixture with a prefix, an app folder, recorded message boxes
// and a recorded program end.
#include <gtest/gtest.h>
#include <httplib.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "installer/InstallerClasses.h"
#include "installer/ui/AnaFormU.h"
#include "installer/ui/InstallerPanel.h"
#include "platform/controls/MessageBoxes.h"
#include "support/InstallerTestSupport.h"
#include "support/LocalHttpServer.h"
#include "support/TempDir.h"
#include "support/qt/MessageBoxRecorder.h"
#include "support/qt/NextModal.h"
#include "support/qt/Wait.h"

namespace qorvel::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The catalogue and the version list on 127.0.0.1, each with its status and an optional
// delay; counts the requests and records the download counter's hits.
class WebStandIn {
public:
    struct Document {
        std::string body;
        int status = 200;
        std::chrono::milliseconds delay{0};
    };

    WebStandIn() {
        auto serve = [this](Document WebStandIn::*which, std::atomic<int>& count) {
            return [this, which, &count](const httplib::Request&, httplib::Response& res) {
                ++count;
                Document doc;
                {
                    std::lock_guard lock(mutex_);
                    doc = this->*which;
                }
                const auto until = std::chrono::steady_clock::now() + doc.delay;
                while (std::chrono::steady_clock::now() < until && !http_.stopping())
                    std::this_thread::sleep_for(5ms);
                res.status = doc.status;
                res.set_content(doc.body, "text/plain");
            };
        };
        auto& server = http_.server();
        server.Get("/musteri/webtarsainterface/installerprg_8.php",
                   serve(&WebStandIn::catalogue_, catalogueRequests));
        server.Get("/musteri/webtarsainterface/versiyonkontrol.php",
                   serve(&WebStandIn::versions_, versionRequests));
        server.Get("/programlar/downsay.php",
                   [this](const httplib::Request& req, httplib::Response& res) {
                       std::lock_guard lock(mutex_);
                       counterHits.push_back(req.get_param_value("say"));
                       res.set_content("1", "text/plain");
                   });
        http_.start();
    }
    WebStandIn(const WebStandIn&) = delete;
    WebStandIn& operator=(const WebStandIn&) = delete;

    std::string base() const { return http_.base(); }
    void setCatalogue(Document doc) {
        std::lock_guard lock(mutex_);
        catalogue_ = std::move(doc);
    }
    void setVersions(Document doc) {
        std::lock_guard lock(mutex_);
        versions_ = std::move(doc);
    }
    int requests() const { return catalogueRequests + versionRequests; }

    std::atomic<int> catalogueRequests{0}, versionRequests{0};
    // The download counter's product codes; read once the window is idle.
    std::vector<std::string> counterHits;

private:
    std::mutex mutex_;
    Document catalogue_, versions_;
    LocalHttpServer http_;
};

// Catalogue lines as the server sends them: joined by "<br>".
inline std::string CatalogueBody(const std::vector<std::string>& lines) {
    std::string body;
    for (const std::string& line : lines)
        body += line + "<br>";
    return body;
}

inline std::string CatalogueLine(const std::string& name, const std::string& code,
                                 const std::string& folder, const std::string& nameEn = "") {
    return "PROGRAM=" + name + ",PROGRAM_EN=" + (nameEn.empty() ? name + " EN" : nameEn) +
           ",KODU=" + code + ",SETUP=" + code + "setup.exe,DIZIN=" + folder +
           ",REGISTRYKEY=ZENTORA " + code + "_is1,KPSETUPVAR=1";
}

// A prefix and an app folder whose settings.ini points at the stand-in server; message
// boxes are answered and recorded, the program's end is recorded.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousHook_ = TAnaFormF::TerminateHook();
        TAnaFormF::TerminateHook() = [this] { ++terminated; };
        writeSettings("INSTALLTYPE=1\r\n");
    }
    void TearDown() override {
        form.reset();
        TAnaFormF::TerminateHook() = previousHook_;
    }

    // settings.ini with the server section and these [ZtStored] lines.
    void writeSettings(const std::string& stored) {
        writeFile(app / "settings.ini",
                  "[Server]\r\nWebAddress=" + web.base() + "\r\nHomePage=" + web.base() +
                      "/home\r\n\r\n[ZtStored]\r\nKPIP=127.0.0.1\r\n" + stored + "\r\n");
    }

    // Records an installed product: its uninstall entry and its program folder.
    void install(const std::string& code, const std::string& version, const std::string& folder,
                 const std::string& generation = "Qorvel8") {
        fs::create_directories(prefix.path() / "drive_c/ZENTORA" / generation / folder);
        WriteUninstallEntry("ZENTORA " + code + "_is1", version, "C:\\ZENTORA\\" + generation);
    }

    TAnaFormF& start() {
        form = std::make_unique<TAnaFormF>();
        form->show();
        return *form;
    }
    // Starts the window and waits for the list (or the given end).
    bool startAndLoad() {
        start();
        return WaitFor([this] { return form->ButtonIslem->isVisible(); });
    }

    TInstallerPanel* row(const QString& code) const {
        for (TInstallerObject* p : form->ProductList)
            if (p->ProgramKodu == code)
                return form->RowOf(p);
        return nullptr;
    }

    ScopedPrefix prefix;
    TempDir app;
    ScopedAppFolder appFolder{app.path()};
    WebStandIn web;
    MessageBoxRecorder boxes{mb::IdOk};
    QStringList& messages = boxes.texts;
    int terminated = 0;
    std::unique_ptr<TAnaFormF> form;

private:
    std::function<void()> previousHook_;
};

}  // namespace qorvel::test
