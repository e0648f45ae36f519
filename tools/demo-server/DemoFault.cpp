// The demo server's faults as the command line and the tests write them, and the log's
// escaping of what a client sent.
#include "DemoServer.h"

namespace qorvel::demo {

// At most 18 digits are accepted, so the result stays below 10^18 and cannot overflow 64 bits; a
// sign, spaces or an empty text give nullopt.
std::optional<std::uint64_t> parseNumber(std::string_view text) {
    if (text.empty() || text.size() > 18)
        return std::nullopt;
    std::uint64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return n;
}

// Control bytes, DEL and the backslash itself become "\xHH" in lower-case hex ("\n" turns into
// "\x0a"), so a logged request always fits on one line and cannot be mistaken for an escape. Bytes
// from 0x80 upward pass through unchanged.
std::string logText(std::string_view text) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f || c == '\\') {
            out += "\\x";
            out += digits[u >> 4];
            out += digits[u & 15];
        } else {
            out += c;
        }
    }
    return out;
}

// Each comma-separated item must be NAME:NUMBER, and a later item overwrites an earlier one of the
// same name. An empty item, including one left by a trailing comma, rejects the whole spec.
std::optional<Fault> parseFault(std::string_view spec, std::string* why) {
    Fault fault;
    std::size_t start = 0;
    bool any = false;
    while (start <= spec.size()) {
        std::size_t end = spec.find(',', start);
        if (end == std::string_view::npos)
            end = spec.size();
        const std::string_view item = spec.substr(start, end - start);
        start = end + 1;
        const auto colon = item.find(':');
        const auto number =
            colon == std::string_view::npos ? std::nullopt : parseNumber(item.substr(colon + 1));
        const std::string_view name = item.substr(0, colon);
        // A status outside 100..599 or a delay over 600000 ms falls through to the error branch.
        if (number && name == "status" && *number >= 100 && *number <= 599)
            fault.status = static_cast<int>(*number);
        else if (number && name == "drop")
            fault.dropAfter = *number;
        else if (number && name == "dropfirst")
            fault.dropFirstAfter = *number;
        else if (number && name == "delay" && *number <= 600000)
            fault.delayMs = static_cast<int>(*number);
        else {
            if (why)
                *why = "bad fault \"" + std::string(item) +
                       "\" (expected status:CODE, drop:BYTES, dropfirst:BYTES or delay:MS)";
            return std::nullopt;
        }
        any = true;
    }
    if (!any && why)
        *why = "empty fault";
    return any ? std::optional<Fault>(fault) : std::nullopt;
}

// Writes items in the fixed order delay, status, drop, dropfirst. Zero delay and status are left
// out, but a drop of 0 is written, because the drop fields are optionals and only their absence is
// skipped.
std::string describeFault(const Fault& fault) {
    std::string out;
    auto add = [&out](const std::string& item) { out += (out.empty() ? "" : ",") + item; };
    if (fault.delayMs)
        add("delay:" + std::to_string(fault.delayMs));
    if (fault.status)
        add("status:" + std::to_string(fault.status));
    if (fault.dropAfter)
        add("drop:" + std::to_string(*fault.dropAfter));
    if (fault.dropFirstAfter)
        add("dropfirst:" + std::to_string(*fault.dropFirstAfter));
    return out;
}

}  // namespace qorvel::demo
