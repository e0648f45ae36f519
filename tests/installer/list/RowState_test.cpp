/*
 * Checks DecideRowState against a table of row facts (product code, install type, installed, up to
 * date, web version) and the kind, tick and lock each must give. Each RowCase becomes its own
 * parameterised test, named by its name field through the lambda closing the instantiation. The
 * table fixes the rules: an empty web version gives NoWebVersion whatever is installed; installed
 * and up to date gives Current; installed and outdated is offered ticked; not installed is offered
 * with the tick left alone.
 */
#include <gtest/gtest.h>

#include "installer/list/RowState.h"

namespace {

// One table row: the case name, which also names the generated test, the facts handed to
// DecideRowState, and the state it must return.
struct RowCase {
    const char* name;
    TRowFacts facts;
    TRowState expected;
};
// gtest finds this overload by argument-dependent lookup and prints only the case name for a
// failing parameter, not a byte dump of the struct.
void PrintTo(const RowCase& c, std::ostream* os) {
    *os << c.name;
}

// An empty fixture whose only job is to carry RowCase as the parameter type.
class RowStateTest : public ::testing::TestWithParam<RowCase> {};

// Client rows show the exceptions. An outdated QIS8 on a client is still offered, ticked and
// locked. Other outdated products on a client, QMH8 and QOK8 alike, become ServerUpdateOnly,
// unticked and unlocked. itNone is not treated as a client.
TEST_P(RowStateTest, Decides) {
    const TRowState state = DecideRowState(GetParam().facts);
    // Kinds are compared through RowKindName, so a mismatch prints kind names rather than enum
    // numbers.
    EXPECT_EQ(RowKindName(state.Kind), RowKindName(GetParam().expected.Kind));
    // Ticked is compared as an optional: a row expecting keep passes only when the decision sets
    // no tick at all, and a decision that sets the tick to either true or false fails it.
    EXPECT_EQ(state.Ticked, GetParam().expected.Ticked);
    EXPECT_EQ(state.Locked, GetParam().expected.Locked);
}

using K = TRowKind;
// keep is std::nullopt under a short name for the Ticked column. The family match is
// case-sensitive and needs the full prefix: qis8 is not treated as QIS, and QO matches nothing. A
// QOK product that is not installed is offered ticked and locked in either generation, QOK7 as
// well as QOK8, while a QIS8 that is not installed is offered with its tick kept.
constexpr std::nullopt_t keep = std::nullopt;

// facts: code, install type, installed, up to date, web version
INSTANTIATE_TEST_SUITE_P(Table, RowStateTest,
                         ::testing::Values(RowCase{"NoWebVersionWhateverInstalled",
                                                   {"QMH8", itServer, true, true, ""},
                                                   {K::NoWebVersion, keep, false}},
                                           RowCase{"NoWebVersionNotInstalledQok",
                                                   {"QOK8", itServer, false, false, ""},
                                                   {K::NoWebVersion, keep, false}},
                                           RowCase{"Current",
                                                   {"QMH8", itServer, true, true, "8.02.04"},
                                                   {K::Current, keep, false}},
                                           RowCase{"CurrentOnClient",
                                                   {"QMH8", itClient, true, true, "8.02.04"},
                                                   {K::Current, keep, false}},
                                           RowCase{"UpdateOffered",
                                                   {"QMH8", itServer, true, false, "8.02.04"},
                                                   {K::UpdateOffered, true, false}},
                                           RowCase{"UpdateOfferedServerClient",
                                                   {"QMH8", itServerClient, true, false, "8.02.04"},
                                                   {K::UpdateOffered, true, false}},
                                           RowCase{"InstallerUpdateLocked",
                                                   {"QIS8", itServer, true, false, "8.02.04"},
                                                   {K::UpdateOffered, true, true}},
                                           RowCase{"InstallerUpdateOnClientStillOffered",
                                                   {"QIS8", itClient, true, false, "8.02.04"},
                                                   {K::UpdateOffered, true, true}},
                                           RowCase{"ClientUpdateOnlyOnServer",
                                                   {"QMH8", itClient, true, false, "8.02.04"},
                                                   {K::ServerUpdateOnly, false, false}},
                                           RowCase{"ClientControlPanelUpdateOnServer",
                                                   {"QOK8", itClient, true, false, "8.02.04"},
                                                   {K::ServerUpdateOnly, false, false}},
                                           RowCase{"FamilyIsExactlyThreeLetters",
                                                   {"qis8", itClient, true, false, "8.02.04"},
                                                   {K::ServerUpdateOnly, false, false}},
                                           RowCase{"NoneTypeIsNotClient",
                                                   {"QMH8", itNone, true, false, "8.02.04"},
                                                   {K::UpdateOffered, true, false}},
                                           RowCase{"InstallOfferedTickKept",
                                                   {"QMH8", itServer, false, false, "8.02.04"},
                                                   {K::InstallOffered, keep, false}},
                                           RowCase{"InstallOfferedOnClient",
                                                   {"QMH8", itClient, false, false, "8.02.04"},
                                                   {K::InstallOffered, keep, false}},
                                           RowCase{"ControlPanelInstallLocked",
                                                   {"QOK8", itServer, false, false, "8.02.04"},
                                                   {K::InstallOffered, true, true}},
                                           RowCase{"OldControlPanelGenerationToo",
                                                   {"QOK7", itServerClient, false, false, "7.1"},
                                                   {K::InstallOffered, true, true}},
                                           RowCase{"InstallerNotInstalled",
                                                   {"QIS8", itServer, false, false, "8.02.04"},
                                                   {K::InstallOffered, keep, false}},
                                           RowCase{"ShortCode",
                                                   {"QO", itServer, false, false, "1"},
                                                   {K::InstallOffered, keep, false}}),
                         [](const auto& c) { return std::string(c.param.name); });

}  // namespace
