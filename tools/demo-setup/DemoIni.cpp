/*
 * Parses the line-based description format into an ordered list of sections, each holding its
 * name=value pairs in file order. parseIni works on text already in memory; readIniFile loads a
 * file whole, hands it to parseIni and puts the path in front of any reason. IniSection's lookups
 * scan the pairs linearly, so duplicates are kept and the first one wins.
 */
#include "DemoIni.h"

#include <fstream>
#include <iterator>

namespace qorvel::demo {

namespace {

// Strips spaces, tabs and carriage returns at both ends, so CRLF files read like LF ones; an
// all-blank line becomes empty.
std::string_view trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

}  // namespace

std::string IniSection::value(std::string_view key, std::string_view fallback) const {
    for (const auto& [name, v] : values) {
        if (name == key)
            return v;
    }
    return std::string(fallback);
}

bool IniSection::has(std::string_view key) const {
    for (const auto& entry : values) {
        if (entry.first == key)
            return true;
    }
    return false;
}

std::optional<std::vector<IniSection>> parseIni(std::string_view text, std::string* why) {
    // A leading three-byte marker is dropped so the first line still starts with '[' or a name.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    std::vector<IniSection> sections;
    std::size_t start = 0;
    // Counts every physical line from 1, blanks and comments included, so a reported number
    // matches the file.
    int number = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = trim(text.substr(start, end - start));
        start = end + 1;
        ++number;
        if (line.empty() || line.front() == ';' || line.front() == '#')
            continue;
        auto fail = [&](const std::string& reason) {
            if (why)
                *why = "line " + std::to_string(number) + ": " + reason;
            return std::nullopt;
        };
        if (line.front() == '[') {
            if (line.back() != ']')
                return fail("a section header must end with ']'");
            // The name between the brackets is trimmed too: "[ Base ]" gives "Base". A repeated
            // header opens a separate section.
            sections.push_back({std::string(trim(line.substr(1, line.size() - 2))), {}});
            continue;
        }
        // Splits at the first '=', so "a = b=c" gives name "a" and value "b=c".
        const auto eq = line.find('=');
        if (eq == std::string_view::npos)
            return fail("expected name=value");
        if (sections.empty())
            return fail("a value before the first [section]");
        sections.back().values.emplace_back(std::string(trim(line.substr(0, eq))),
                                            std::string(trim(line.substr(eq + 1))));
    }
    return sections;
}

std::optional<std::vector<IniSection>> readIniFile(const std::filesystem::path& file,
                                                   std::string* why) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        if (why)
            *why = "cannot read " + file.string();
        return std::nullopt;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string reason;
    auto result = parseIni(text, &reason);
    if (!result && why)
        *why = file.string() + ", " + reason;
    return result;
}

}  // namespace qorvel::demo
