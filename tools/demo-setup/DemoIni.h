#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The demo kit's description files: "[section]" headers and "name=value" lines, in order.
// Blanks around names and values are dropped; lines starting with ";" or "#" are comments.
namespace qorvel::demo {

struct IniSection {
    std::string name;
    std::vector<std::pair<std::string, std::string>> values;

    // The first value of that name (exact), or `fallback`.
    std::string value(std::string_view key, std::string_view fallback = {}) const;
    bool has(std::string_view key) const;
};

// Fails (nullopt, reason in `why`) on a value line before the first section or a line
// that is neither a section, a value nor a comment.
std::optional<std::vector<IniSection>> parseIni(std::string_view text, std::string* why);
std::optional<std::vector<IniSection>> readIniFile(const std::filesystem::path& file,
                                                   std::string* why);

}  // namespace qorvel::demo
