#pragma once

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace qorvel::test {

// The child program of the process tests: where it writes its argv, how long it sleeps and
// which code it exits with are set through its environment.
class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        setEnv("ARGV_ECHO_OUT", (dir_ / "argv.txt").string());
        unsetEnv("ARGV_ECHO_SLEEP_MS");
        unsetEnv("ARGV_ECHO_EXIT");
    }
    void TearDown() override {
        unsetEnv("ARGV_ECHO_OUT");
        unsetEnv("ARGV_ECHO_SLEEP_MS");
        unsetEnv("ARGV_ECHO_EXIT");
    }
    std::string argvFile() const { return readFile(dir_ / "argv.txt"); }
    TempDir dir_;
};

}  // namespace qorvel::test
