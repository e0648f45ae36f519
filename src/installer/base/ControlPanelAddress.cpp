/*
 * Checks a control panel address and port typed as text and reports which problem applies. The
 * address is trimmed, then sent to the IPv4 test when it holds only digits and dots, or to the
 * host-name test otherwise; both tests use the same ASCII digit test. The port check trims its
 * text too and uses none of the address tests.
 */
#include "installer/base/ControlPanelAddress.h"

#include <QStringList>
#include <algorithm>

namespace {

bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

bool isIPv4(const QString& text) {
    const QStringList parts = text.split(u'.');
    if (parts.size() != 4)
        return false;
    for (const QString& part : parts) {
        if (part.isEmpty() || part.size() > 3)
            return false;
        for (QChar c : part)
            if (!isAsciiDigit(c))
                return false;
        // Each part has at most three digits, so toInt cannot overflow here: "256" fails, while
        // "255" and a zero-padded "007" pass.
        if (part.toInt() > 255)
            return false;
    }
    return true;
}

bool isHostName(const QString& text) {
    if (text.isEmpty() || text.size() > 253)
        return false;
    // Splitting "a..b" or "host." gives an empty label, so doubled, leading or trailing dots fail.
    for (const QString& label : text.split(u'.')) {
        if (label.isEmpty() || label.size() > 63 || label.front() == u'-' || label.back() == u'-')
            return false;
        for (QChar c : label) {
            const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
            if (!letter && !isAsciiDigit(c) && c != u'-')
                return false;
        }
    }
    return true;
}

}  // namespace

TControlPanelProblem CheckControlPanelAddress(const QString& address) {
    const QString text = address.trimmed();
    if (text.isEmpty())
        return TControlPanelProblem::AddressMissing;
    const bool numeric =
        std::all_of(text.begin(), text.end(), [](QChar c) { return isAsciiDigit(c) || c == u'.'; });
    // "300.1.2" is a mistyped address, not a host name.
    if (numeric ? isIPv4(text) : isHostName(text))
        return TControlPanelProblem::None;
    return TControlPanelProblem::AddressInvalid;
}

TControlPanelProblem CheckControlPanelPort(const QString& port) {
    const QString text = port.trimmed();
    // The five-digit cap keeps toInt within int before the range test: "00080" passes as 80, while
    // "0" and "65536" fail.
    if (text.isEmpty() || text.size() > 5 || !std::all_of(text.begin(), text.end(), isAsciiDigit))
        return TControlPanelProblem::PortInvalid;
    const int value = text.toInt();
    return value >= 1 && value <= 65535 ? TControlPanelProblem::None
                                        : TControlPanelProblem::PortInvalid;
}
