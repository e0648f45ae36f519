// The console programs' one exit code for a run whose products ended differently.
#include <gtest/gtest.h>

#include <vector>

#include "installer/console/ConsoleExit.h"

namespace {

// Checks how ConsoleExit::Mixed folds the exit codes of a run's products into one. An empty list
// gives Done. The cases fix the precedence: Failed beats ProxyCredentials, which beats
// ProgramsInUse, then RestartNeeded, then OutsideWindow, then Done. A whole-run code such as
// ListUnavailable beats Failed, Busy beats CannotLock, and a code the table does not know counts
// as Failed.
TEST(ConsoleExit, MixedResultsGiveTheLowestCodeThatApplies) {
    using namespace ConsoleExit;
    // Each case is named so that SCOPED_TRACE can say which row failed, while the loop goes on to
    // check the rest.
    const struct {
        const char* name;
        std::vector<int> codes;
        int expected;
    } cases[] = {
        {"nothing ran", {}, Done},
        {"all done", {Done, Done}, Done},
        {"a failure among done ones", {Done, Failed, Done}, Failed},
        {"a failure beats credentials", {ProxyCredentials, Failed}, Failed},
        {"credentials beat programs in use", {ProgramsInUse, ProxyCredentials}, ProxyCredentials},
        {"programs in use beat a restart", {RestartNeeded, ProgramsInUse}, ProgramsInUse},
        {"a restart beats the window", {OutsideWindow, RestartNeeded, Done}, RestartNeeded},
        {"only the window", {Done, OutsideWindow}, OutsideWindow},
        {"the whole run's failure wins", {Failed, ListUnavailable}, ListUnavailable},
        {"the lowest whole-run code", {CannotLock, Busy}, Busy},
        {"an unknown code is a failure", {RestartNeeded, 42}, Failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // EXPECT rather than ASSERT, so one wrong case does not hide the others.
        EXPECT_EQ(Mixed(c.codes), c.expected);
    }
}

}  // namespace
