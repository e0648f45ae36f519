#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/os/Status.h"

namespace qorvel::os::regfile {

// One value. String values keep their decoded text; other kinds keep their raw text after
// "=" (e.g. dword:00000001) so a rewrite does not change them.
struct Value {
    std::string name;  // "" is the default value (@)
    bool isString = true;
    std::string data;
};

// One line (or one value with its continuation lines) of a key, in file order. A line that
// is no value (a comment, a blank, a value shadowed by a later line of the same name) keeps
// only its text. `raw` is the text as read; empty for a value written since, which is then
// formatted afresh.
struct Entry {
    std::optional<Value> value;
    std::string raw;
};

struct Key {
    std::string path;     // full path, e.g. HKEY_LOCAL_MACHINE\SOFTWARE\X
    std::string rawHead;  // the key line as read; empty for a key made since
    std::vector<Entry> entries;

    const Value* find(std::string_view name) const;
    // Replaces the value of that name (keeping its place) or adds it after the last value.
    void set(Value value);
    bool erase(std::string_view name);
};

// A registry stand-in document in regedit's export format ("Windows Registry Editor
// Version 5.00"), UTF-8. Keys keep their order; every line the parser keeps but does not
// change (comments, blanks, other hives, unusual spellings) is written back as it was read.
class Document {
public:
    Document();

    Key* find(std::string_view path);
    const Key* find(std::string_view path) const;
    // True when the key or any key below it is listed.
    bool exists(std::string_view path) const;
    Key& obtain(std::string_view path);
    const std::vector<Key>& keys() const { return keys_; }

    // Lines before the first key, header included.
    std::vector<std::string> leading;

private:
    std::vector<Key> keys_;
    std::unordered_map<std::string, size_t> index_;  // folded path -> keys_ position
    std::unordered_set<std::string> listed_;         // folded paths of keys and their parents
};

inline constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
inline constexpr std::string_view kLocalMachine = "HKEY_LOCAL_MACHINE";

// Parses the text in one pass; on a malformed document returns nullopt and puts the line
// and reason in `why`.
std::optional<Document> parse(std::string_view text, std::string* why);
std::string serialize(const Document& doc);

// Case-insensitive equality of registry names (ASCII letters).
bool sameName(std::string_view a, std::string_view b);
// The name folded for hash lookups (ASCII letters lowered).
std::string folded(std::string_view name);

// The text of a string value: a quoted one as it is, an expandable one (hex(2): UTF-16LE
// bytes, as regedit exports it) decoded up to its ending NUL, unexpanded. nullopt for other
// kinds and for bytes that are no such text.
std::optional<std::string> stringOf(const Value& value);

// Why a text cannot be stored as a value name or a string value: a line break or NUL would end the
// line.
std::string textProblem(std::string_view text);

}  // namespace qorvel::os::regfile
