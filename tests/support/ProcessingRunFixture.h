#pragma once

// What the processing run's tests share: the package server with the stand-in products'
// packages (ERP and Bordro install, the installer's own is a plain package), the run's
// settings pointed at it, and products made as the list load leaves them.
#include <gtest/gtest.h>

#include <QObject>
#include <QString>
#include <map>
#include <string>

#include "installer/list/InstallerClasses.h"
#include "installer/run/ProcessingRun.h"
#include "support/RunnerFixture.h"
#include "support/ScopedEnv.h"

namespace qorvel::test {

// The stand-in setup carrying Bordro.
inline demo::SetupPayload bordroPayload() {
    auto bordro = erpPayload();
    bordro.code = "QBR8";
    bordro.uninstallKey = "ZENTORA Qorvel Bordro 8_is1";
    bordro.folder = "Bordro";
    bordro.displayName = "Qorvel Bordro";
    return bordro;
}

class ProcessingRunFixture : public ::testing::Test {
protected:
    void SetUp() override {
        server_.put("erp.zip", zipBytes({{"qer8setup.exe", setupBytes(erpPayload())}}));
        server_.put("bordro.zip", zipBytes({{"qbr8setup.exe", setupBytes(bordroPayload())}}));
        server_.put("qis.zip", zipBytes({{"qis8setup.exe", "new installer"}}));
        settings_.WebAddress = server_.base();
        settings_.Drive = "C";
    }

    // Code QBR8 is Bordro; every other code is a product in ERP's folder and registry key.
    TInstallerObject* product(const QString& code, const std::string& path) {
        auto* p = new TInstallerObject(&owner_);
        const std::map<QString, const char*> names{
            {"QER8", "Qorvel ERP"},  {"QBR8", "Qorvel Bordro"},    {"QMH8", "Qorvel Muhasebe"},
            {"QST8", "Qorvel Stok"}, {"QIS8", "Qorvel Installer"}, {"QCL8", "Qorvel ERP"}};
        p->AssignPrg(names.at(code), code, code == "QBR8" ? "Bordro" : "ERP",
                     code == "QBR8" ? "ZENTORA Qorvel Bordro 8_is1" : "ZENTORA Qorvel ERP 8_is1",
                     "none_is1", code.toLower() + "setup.exe", "1");
        p->InstallerType = itServer;
        p->DownloadAdres = server_.url(path);
        p->WebVersion = "8.02.04";
        return p;
    }

    PackageServer server_;
    QObject owner_;
    TRunSettings settings_;
    ScopedEnv offscreen_{"QT_QPA_PLATFORM", "offscreen"};  // a setup's own window
};

}  // namespace qorvel::test
