#pragma once

// What the window tests share: a local web server standing in for the maker's, a driver for
// the next modal dialog, and a fixture with a prefix, an app folder, recorded message boxes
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
#include "installer/InstallerPanel.h"
#include "installer/InstallerTestSupport.h"
#include "installer/ui/AnaFormU.h"
#include "platform/MessageBoxes.h"
#include "support/TempDir.h"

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
                while (std::chrono::steady_clock::now() < until && !stopping_)
                    std::this_thread::sleep_for(5ms);
                res.status = doc.status;
                res.set_content(doc.body, "text/plain");
            };
        };
        server_.Get("/musteri/webtarsainterface/installerprg_8.php",
                    serve(&WebStandIn::catalogue_, catalogueRequests));
        server_.Get("/musteri/webtarsainterface/versiyonkontrol.php",
                    serve(&WebStandIn::versions_, versionRequests));
        server_.Get("/programlar/downsay.php",
                    [this](const httplib::Request& req, httplib::Response& res) {
                        std::lock_guard lock(mutex_);
                        counterHits.push_back(req.get_param_value("say"));
                        res.set_content("1", "text/plain");
                    });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running())
            std::this_thread::sleep_for(1ms);
    }
    ~WebStandIn() {
        stopping_ = true;
        server_.stop();
        thread_.join();
    }
    WebStandIn(const WebStandIn&) = delete;
    WebStandIn& operator=(const WebStandIn&) = delete;

    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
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
    httplib::Server server_;
    int port_ = -1;
    std::thread thread_;
    std::mutex mutex_;
    std::atomic<bool> stopping_{false};
    Document catalogue_, versions_;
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

// Waits for `condition` while the event loop runs; false after `ms`.
inline bool WaitFor(const std::function<bool()>& condition, int ms = 5000) {
    return QTest::qWaitFor(condition, ms);
}

// Runs `act` once `condition` holds, checked every 10 ms by whatever event loop runs (the
// list load's fetches run their own); a condition that never holds within 10 s fails.
inline void WhenTrue(std::function<bool()> condition, std::function<void()> act) {
    auto* timer = new QTimer;
    auto deadline = std::make_shared<QDeadlineTimer>(10000);
    QObject::connect(timer, &QTimer::timeout,
                     [timer, condition = std::move(condition), act = std::move(act), deadline] {
                         if (condition()) {
                             timer->stop();
                             timer->deleteLater();
                             act();
                         } else if (deadline->hasExpired()) {
                             timer->stop();
                             timer->deleteLater();
                             ADD_FAILURE() << "the awaited condition never held";
                         }
                     });
    timer->start(10);
}

// Runs `act` on the next modal dialog (other than `skip` while that one lives) once it is up. A
// dialog nobody acted on within 5 s fails the test and is closed, so a broken step cannot hang the
// run.
// Returns the watcher, which a test that expects no dialog deletes at its end.
inline QPointer<QTimer> OnNextModal(std::function<void(QWidget*)> act,
                                    QPointer<QWidget> skip = nullptr) {
    auto* timer = new QTimer;
    auto deadline = std::make_shared<QDeadlineTimer>(5000);
    QObject::connect(timer, &QTimer::timeout, [timer, act = std::move(act), deadline, skip] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal != skip && modal->isVisible()) {
            timer->stop();
            timer->deleteLater();
            act(modal);
            return;
        }
        if (deadline->hasExpired()) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "no modal dialog came up within 5 s";
        }
    });
    timer->start(10);
    return timer;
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
                return p->Panel;
        return nullptr;
    }

    ScopedPrefix prefix;
    TempDir app;
    ScopedAppFolder appFolder{app.path()};
    WebStandIn web;
    QStringList messages;
    ScopedMessageBoxAnswerer answerer{[this](const MessageBoxRequest& box) {
        messages << box.text;
        return int(mb::IdOk);
    }};
    int terminated = 0;
    std::unique_ptr<TAnaFormF> form;

private:
    std::function<void()> previousHook_;
};

}  // namespace qorvel::test
