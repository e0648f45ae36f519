#pragma once

// The demo machine the console programs' tests run against: a prefix seeded as
// demo/prefix.ini says (earlier setups already ran), the demo server on loopback publishing
// demo/ (changed as a test asks), and settings.ini beside the program pointing at it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "DemoData.h"
#include "DemoServer.h"
#include "PrefixSeed.h"
#include "support/TempDir.h"

namespace qorvel::test {

struct DemoMachineOptions {
    std::map<std::string, std::string> publish;  // code -> a newer version to publish
    std::function<void(demo::DemoData&)> data;   // changes what the server publishes
    demo::ServerOptions server;                  // its throttle and faults
    bool storeInstallType = true;                // INSTALLTYPE=1 in settings.ini
};

// Seeds the prefix (the current one: a ScopedPrefix of the test) from `work`.
inline void SeedDemoPrefix(const std::filesystem::path& work) {
    namespace fs = std::filesystem;
    std::string why;
    const auto steps = demo::readSeedFile(fs::path(QORVEL_DEMO_SOURCE_DIR) / "prefix.ini", &why);
    ASSERT_TRUE(steps) << why;
    const auto st = demo::seedPrefix(QORVEL_DEMO_SETUP_BIN, *steps, work);
    ASSERT_TRUE(st) << st.message;
}

// Starts the demo server with its data under `work`/data and writes `work`/app/settings.ini.
inline void ServeDemo(const std::filesystem::path& work, const DemoMachineOptions& options,
                      std::unique_ptr<demo::DemoServer>& server) {
    std::string why;
    demo::BuildOptions build{QORVEL_DEMO_SOURCE_DIR, work / "data", QORVEL_DEMO_SETUP_BIN,
                             options.publish};
    auto data = demo::buildDemoData(build, &why);
    ASSERT_TRUE(data) << why;
    if (options.data)
        options.data(*data);
    server = std::make_unique<demo::DemoServer>(std::move(*data), work / "data", options.server);
    ASSERT_TRUE(server->start(&why)) << why;
    writeFile(work / "app" / "settings.ini",
              "[Server]\r\nWebAddress=" + server->webAddress() +
                  "\r\nHomePage=127.0.0.1\r\n\r\n[ZtStored]\r\n" +
                  (options.storeInstallType ? "INSTALLTYPE=1\r\n" : "") +
                  "KPIP=127.0.0.1\r\nKPGUNCELLEMEPORT=" + std::to_string(server->kpPort()) +
                  "\r\nSURUCU=C\r\n\r\n");
}

}  // namespace qorvel::test
