/*
 * Feeds each text of one table to both CheckControlPanelAddress and CheckControlPanelPort, so
 * every row states what both rules say of the same input. An address passes as a dotted IPv4 of
 * exactly four parts up to 255, or as a host name. A scheme, an added port, a leading hyphen, an
 * empty label or a non-ASCII character makes it invalid, and blanks alone count as missing. A port
 * passes as decimal 1 to 65535, even with blanks around it, but not with a sign, as zero or with
 * leading zeros.
 */
#include <gtest/gtest.h>

#include "installer/base/ControlPanelAddress.h"
#include "support/QStringPrinter.h"

namespace {

using P = TControlPanelProblem;

// The rules qorvel-update and the control panel dialog share; the dialog's test shows its
// messages, these the edges of the rules themselves.
TEST(ControlPanelAddress, AddressesAndPorts) {
    // One row: the input text and the problem each rule is expected to report for it, with P::None
    // meaning accepted.
    struct Case {
        const char* text;
        P address;
        P port;
    };
    const Case cases[] = {
        {"192.168.0.1", P::None, P::PortInvalid},
        {"0.0.0.0", P::None, P::PortInvalid},
        {"255.255.255.255", P::None, P::PortInvalid},
        {"256.1.1.1", P::AddressInvalid, P::PortInvalid},
        {"1.2.3", P::AddressInvalid, P::PortInvalid},
        {"1.2.3.4.5", P::AddressInvalid, P::PortInvalid},
        {"1..3.4", P::AddressInvalid, P::PortInvalid},
        {"kontrolpanel", P::None, P::PortInvalid},
        {"kp-1.ofis.local", P::None, P::PortInvalid},
        {"-kp.local", P::AddressInvalid, P::PortInvalid},
        {"kp..local", P::AddressInvalid, P::PortInvalid},
        {"http://10.0.0.5", P::AddressInvalid, P::PortInvalid},
        {"10.0.0.5:3056", P::AddressInvalid, P::PortInvalid},
        {"sunucu\xc4\xb1", P::AddressInvalid, P::PortInvalid},
        {"", P::AddressMissing, P::PortInvalid},
        {"  ", P::AddressMissing, P::PortInvalid},
        {"3056", P::AddressInvalid, P::None},
        {" 1 ", P::AddressInvalid, P::None},
        {"65535", P::AddressInvalid, P::None},
        {"65536", P::AddressInvalid, P::PortInvalid},
        {"0", P::AddressInvalid, P::PortInvalid},
        {"+80", P::AddressInvalid, P::PortInvalid},
        {"000080", P::AddressInvalid, P::PortInvalid},
    };
    for (const Case& c : cases) {
        // Names the input in any failure message, since every row runs through the same two
        // checks.
        SCOPED_TRACE(c.text);
        // fromUtf8 turns the escaped bytes of the non-ASCII row into the character they encode, so
        // the rule sees one QString character rather than raw bytes.
        EXPECT_EQ(CheckControlPanelAddress(QString::fromUtf8(c.text)), c.address);
        EXPECT_EQ(CheckControlPanelPort(QString::fromUtf8(c.text)), c.port);
    }
}

}  // namespace
