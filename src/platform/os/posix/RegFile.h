#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/Status.h"

namespace qorvel::os::regfile {

// One value line. String values keep their decoded text; other kinds keep their raw text
// after "=" (e.g. dword:00000001) so a rewrite does not change them.
struct Value {
    std::string name;  // "" is the default value (@)
    bool isString = true;
    std::string data;
};

struct Key {
    std::string path;  // full path, e.g. HKEY_LOCAL_MACHINE\SOFTWARE\X
    std::vector<Value> values;
};

// A registry stand-in document in regedit's export format ("Windows Registry Editor
// Version 5.00"), UTF-8. Keys keep their order.
struct Document {
    std::vector<Key> keys;

    Key* find(std::string_view path);
    const Key* find(std::string_view path) const;
    // True when the key or any key below it is listed.
    bool exists(std::string_view path) const;
    Key& obtain(std::string_view path);
};

inline constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
inline constexpr std::string_view kLocalMachine = "HKEY_LOCAL_MACHINE";

// Parses the text; on a malformed document returns nullopt and puts the line and reason in
// `why`.
std::optional<Document> parse(std::string_view text, std::string* why);
std::string serialize(const Document& doc);

// Case-insensitive equality of registry names (ASCII letters).
bool sameName(std::string_view a, std::string_view b);

}  // namespace qorvel::os::regfile
