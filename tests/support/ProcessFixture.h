#pragma once

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace qorvel::test {

// The child program of the process tests: where it writes its argv, how long it sleeps and
// which code it exits with are set through its environment.
class ProcessTest : public ::testing::Test {
protected:
    std::string argvFile() const { return readFile(dir_ / "argv.txt"); }
    TempDir dir_;
    ScopedEnv out_{"ARGV_ECHO_OUT", (dir_ / "argv.txt").string()};
    ScopedEnv sleep_{"ARGV_ECHO_SLEEP_MS", std::nullopt};
    ScopedEnv exit_{"ARGV_ECHO_EXIT", std::nullopt};
};

}  // namespace qorvel::test
