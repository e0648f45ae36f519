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

#include "installer/list/InstallerClasses.h"
#include "installer/ui/AnaFormU.h"
#include "installer/ui/InstallerPanel.h"
#include "platform/controls/MessageBoxes.h"
#include "support/InstallerTestSupport.h"
#include "support/LocalHttpServer.h"
#include "support/QStringPrinter.h"
#include "support/TempDir.h"
#include "support/WebStandIn.h"
#include "support/qt/MessageBoxRecorder.h"
#include "support/qt/NextModal.h"
#include "support/qt/Wait.h"

namespace qorvel::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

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
