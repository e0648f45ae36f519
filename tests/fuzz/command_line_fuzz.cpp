// The Windows command-line splitter. Whatever pieces a string splits into, quoting them by the
// rules and joining them splits into the same pieces again; pieces without blanks or quotes
// need no quoting at all.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "platform/os/Process.h"

namespace {

// One argument as a Windows program expects it: in quotes when it is empty or holds a blank
// or a quote; backslashes doubled only where a quote follows them.
std::string quoted(const std::string& arg) {
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos)
        return arg;
    std::string out = "\"";
    size_t slashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++slashes;
            continue;
        }
        out.append(c == '"' ? 2 * slashes + 1 : slashes, '\\');
        slashes = 0;
        out += c;
    }
    out.append(2 * slashes, '\\');
    return out + '"';
}

std::string joined(const std::vector<std::string>& args, bool quote) {
    std::string line;
    for (const std::string& arg : args) {
        if (!line.empty())
            line += ' ';
        line += quote ? quoted(arg) : arg;
    }
    return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> args = qorvel::os::splitCommandLine(line);

    FUZZ_CHECK(qorvel::os::splitCommandLine(joined(args, true)) == args);

    bool plain = true;
    for (const std::string& arg : args)
        plain = plain && !arg.empty() && arg.find_first_of(" \t\"") == std::string::npos;
    if (plain)
        FUZZ_CHECK(qorvel::os::splitCommandLine(joined(args, false)) == args);

    // The pieces of the input itself, quoted and joined by us, come out as they went in.
    std::vector<std::string> pieces;
    for (size_t start = 0; start <= line.size();) {
        const size_t end = std::min(line.find('\x01', start), line.size());
        pieces.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    FUZZ_CHECK(qorvel::os::splitCommandLine(joined(pieces, true)) == pieces);
    return 0;
}
