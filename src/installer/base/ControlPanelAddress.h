#pragma once

#include <QString>

// The control panel's address and update port as a client stores them ("KPIP",
// "KPGUNCELLEMEPORT"), checked the same way by the window's dialog and by qorvel-update.
enum class TControlPanelProblem {
    None,
    AddressMissing,  // empty or blanks only
    AddressInvalid,  // neither an IPv4 address (four numbers 0-255) nor a host name
    PortInvalid,     // not a number from 1 to 65535
};

// `address` is checked without the blanks around it: an IPv4 address, or a host name of
// letters, digits and hyphens in dot-separated labels (each 1-63 long, no hyphen at either
// end, 253 at most in all). Dots and digits only is always read as an IPv4 address.
TControlPanelProblem CheckControlPanelAddress(const QString& address);
// `port` as typed: a decimal number from 1 to 65535, blanks around it allowed.
TControlPanelProblem CheckControlPanelPort(const QString& port);
