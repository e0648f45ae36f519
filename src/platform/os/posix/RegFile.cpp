/*
 * Reads, edits and writes back regedit export text while keeping every line it does not change.
 * parse splits the text into lines, checks the header and files each later line under the current
 * key as an Entry: either a parsed Value together with its raw text, or a text-only line. Document
 * finds keys by folded path, and set, erase and obtain change entries in place. serialize writes
 * raw text wherever it is still held and formats only values written since. stringOf turns quoted
 * or hex(2) values into UTF-8 text.
 */
#include "platform/os/posix/RegFile.h"

#include <cstdint>

#include "platform/os/Ascii.h"
#include "platform/os/posix/Utf8.h"

namespace qorvel::os::regfile {

namespace {

// Only spaces and tabs are trimmed, so a trailing blank cannot spoil the checks for ']' or for the
// end of a string, while the untrimmed raw line is still written back.
std::string_view trimRight(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

std::string_view trimLeft(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    return s;
}

// Reads a quoted string starting at s[pos] == '"'; advances pos past the closing quote.
// Only \\ and \" are escapes; any other backslash stands for itself, so no character is lost.
std::optional<std::string> readQuoted(std::string_view s, size_t& pos) {
    std::string out;
    // pos starts on the opening quote, and the increment skips it. Example: "a\"b" yields a"b, and
    // "C:\x" yields C:\x.
    for (++pos; pos < s.size(); ++pos) {
        char c = s[pos];
        if (c == '\\') {
            // A backslash in the last position can neither escape anything nor be followed by a
            // closing quote.
            if (pos + 1 >= s.size())
                return std::nullopt;
            const char next = s[pos + 1];
            if (next == '\\' || next == '"') {
                out += next;
                ++pos;
            } else {
                out += c;
            }
        } else if (c == '"') {
            ++pos;
            return out;
        } else {
            out += c;
        }
    }
    return std::nullopt;
}

// This is the inverse of readQuoted: every backslash and quote is escaped, so reading the output
// back gives s unchanged, including a lone \x.
void appendQuoted(std::string& out, std::string_view s) {
    out += '"';
    for (char c : s) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    out += '"';
}

// "\r", "\n" and "\r\n" each end one line. A final terminator adds no empty line: "a\n\nb" gives
// a, "", b, and empty text gives no lines.
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            lines.push_back(text.substr(start, i - start));
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

std::string formatValue(const Value& v) {
    std::string out;
    if (v.name.empty())
        out += '@';
    else
        appendQuoted(out, v.name);
    out += '=';
    if (v.isString)
        appendQuoted(out, v.data);
    else
        out += v.data;
    return out;
}

// The bytes of a hex(...) value: two-digit groups split by commas; blanks and the line
// continuations of an export may stand between them.
std::optional<std::vector<uint8_t>> hexBytes(std::string_view text) {
    std::vector<uint8_t> bytes;
    int digits = 0;
    unsigned current = 0;
    for (const char c : text) {
        int nibble = -1;
        if (c >= '0' && c <= '9')
            nibble = c - '0';
        else if (c >= 'a' && c <= 'f')
            nibble = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            nibble = c - 'A' + 10;
        if (nibble >= 0) {
            // A third digit would not fit in one byte.
            if (++digits > 2)
                return std::nullopt;
            current = current * 16 + unsigned(nibble);
        } else if (c == ',') {
            // A comma with no digits before it, as in ",01" or "01,,02", is refused.
            if (digits == 0)
                return std::nullopt;
            bytes.push_back(uint8_t(current));
            digits = 0;
            current = 0;
        } else if (c != '\\' && c != ' ' && c != '\t' && c != '\r' && c != '\n') {
            return std::nullopt;
        }
    }
    // The last group needs no comma after it.
    if (digits > 0)
        bytes.push_back(uint8_t(current));
    return bytes;
}

}  // namespace

std::optional<std::string> stringOf(const Value& value) {
    if (value.isString)
        return value.data;
    constexpr std::string_view expandable = "hex(2):";
    // The prefix is matched case-insensitively, so "HEX(2):" is accepted too.
    if (value.data.size() < expandable.size() ||
        !sameName(std::string_view(value.data).substr(0, expandable.size()), expandable))
        return std::nullopt;
    const auto bytes = hexBytes(std::string_view(value.data).substr(expandable.size()));
    // Two bytes make one UTF-16 unit, so an odd byte count cannot be text.
    if (!bytes || bytes->size() % 2 != 0)
        return std::nullopt;
    std::string text;
    for (size_t i = 0; i < bytes->size(); i += 2) {
        // The units are little-endian, low byte first: the bytes 41,00 give U+0041.
        char32_t unit = char32_t((*bytes)[i] | ((*bytes)[i + 1] << 8));
        // Text ends at the first NUL unit, so anything stored after it is ignored.
        if (unit == 0)
            break;
        // A high surrogate must be followed by a low one. Example: D83D then DE00 give 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600.
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // Fewer than two more bytes leaves no room for the low surrogate.
            if (i + 3 >= bytes->size())
                return std::nullopt;
            const char32_t low = char32_t((*bytes)[i + 2] | ((*bytes)[i + 3] << 8));
            if (low < 0xDC00 || low > 0xDFFF)
                return std::nullopt;
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return std::nullopt;
        }
        appendUtf8(text, unit);
    }
    return text;
}

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (ascii::toLower(a[i]) != ascii::toLower(b[i]))
            return false;
    return true;
}

// This lowers letters exactly as sameName compares them, so two names that sameName treats as
// equal always give the same index_ key.
std::string folded(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        c = ascii::toLower(c);
    return out;
}

// An empty result means the text is acceptable.
std::string textProblem(std::string_view text) {
    // The length 3 is given so that the NUL is part of the set searched.
    if (text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
        return "a registry name or string cannot hold line breaks or NUL characters";
    return {};
}

const Value* Key::find(std::string_view name) const {
    // Text-only entries are skipped. The pointer returned points into entries and is invalidated
    // by any later set that inserts.
    for (const auto& e : entries)
        if (e.value && sameName(e.value->name, name))
            return &*e.value;
    return nullptr;
}

void Key::set(Value value) {
    // after ends up one past the last entry holding a value, so a new value goes before any
    // trailing comments and blank lines. Example: [v1, ";c", v2, ""] gives after = 3.
    size_t after = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i].value)
            continue;
        if (sameName(entries[i].value->name, value.name)) {
            value.name = entries[i].value->name;  // keep the spelling already stored
            // raw is left empty so serialize formats the new data afresh instead of writing the
            // old line.
            entries[i] = Entry{std::move(value), {}};
            return;
        }
        after = i + 1;
    }
    entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(after),
                   Entry{std::move(value), {}});
}

bool Key::erase(std::string_view name) {
    // Every entry with that name is removed. Lines already shadowed hold no value, so they stay as
    // text.
    return std::erase_if(entries, [&](const Entry& e) {
               return e.value && sameName(e.value->name, name);
           }) > 0;
}

// A new document already carries the header and a blank line, so serializing it gives a file that
// parse accepts.
Document::Document() : leading{std::string(kHeader), ""} {}

Key* Document::find(std::string_view path) {
    auto it = index_.find(folded(path));
    // The pointer returned points into keys_ and is invalidated by a later obtain, whose push_back
    // may reallocate.
    return it == index_.end() ? nullptr : &keys_[it->second];
}

const Key* Document::find(std::string_view path) const {
    return const_cast<Document*>(this)->find(path);
}

bool Document::exists(std::string_view path) const {
    // listed_ holds parents too, so a key counts as existing when only keys below it are listed.
    return listed_.count(folded(path)) > 0;
}

Key& Document::obtain(std::string_view path) {
    if (Key* k = find(path))
        return *k;
    const std::string f = folded(path);
    index_.emplace(f, keys_.size());
    // Example: "a\b\c" lists "a\b\c", then "a\b", then "a". The loop stops at the first prefix
    // already listed, because its parents were listed along with it.
    for (size_t cut = f.size(); cut != std::string::npos && cut > 0; cut = f.rfind('\\', cut - 1)) {
        if (!listed_.insert(f.substr(0, cut)).second)
            break;  // its parents are listed already
    }
    // A key made here is followed by a blank line, as regedit writes them.
    keys_.push_back(Key{std::string(path), {}, {Entry{std::nullopt, ""}}});
    return keys_.back();
}

std::optional<Document> parse(std::string_view text, std::string* why) {
    auto fail = [&](size_t line, const std::string& reason) -> std::optional<Document> {
        if (why)
            *why = "line " + std::to_string(line) + ": " + reason;
        return std::nullopt;
    };
    // A UTF-8 byte order mark is dropped before the header check.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    const auto lines = splitLines(text);

    Document doc;
    // The default header is cleared because the file's own lines, header included, are kept
    // instead.
    doc.leading.clear();
    Key* current = nullptr;
    bool headerSeen = false;
    // The map is shared by all keys, so its slot strings carry the key path as well as the value
    // name.
    std::unordered_map<std::string, size_t> valueAt;  // key and value name -> entry
    auto keep = [&](std::string_view raw) {
        if (current)
            current->entries.push_back(Entry{std::nullopt, std::string(raw)});
        else
            doc.leading.emplace_back(raw);
    };
    for (size_t i = 0; i < lines.size(); ++i) {
        const size_t lineNo = i + 1;
        const std::string_view raw = lines[i];
        const std::string_view line = trimRight(raw);
        // Blank lines and ';' lines are allowed even before the header, and each is kept where it
        // stands.
        if (trimLeft(line).empty() || line.front() == ';') {
            keep(raw);
            continue;
        }
        if (!headerSeen) {
            // The header must match exactly apart from trailing blanks.
            if (line != kHeader)
                return fail(lineNo, "expected \"" + std::string(kHeader) + "\"");
            headerSeen = true;
            keep(raw);
            continue;
        }
        if (line.front() == '[') {
            // "[]" is too short; "[x]" is the shortest key line accepted.
            if (line.back() != ']' || line.size() < 3)
                return fail(lineNo, "a key line must end with ']'");
            std::string_view path = line.substr(1, line.size() - 2);
            if (path.front() == '-')
                return fail(lineNo, "key deletions do not belong in a stored registry");
            // Trailing backslashes are dropped, so "[a\]" names key a and "[\]" names no key.
            while (!path.empty() && path.back() == '\\')
                path.remove_suffix(1);
            if (path.empty())
                return fail(lineNo, "a key line names no key");
            if (Key* seen = doc.find(path)) {
                // A repeated key adds to the first; its line stays where it was.
                current = seen;
                keep(raw);
            } else {
                current = &doc.obtain(path);
                // The blank entry that obtain adds is removed because the file's own lines follow.
                // The key line is kept so it is written back as read.
                current->entries.clear();
                current->rawHead = std::string(raw);
            }
            continue;
        }
        if (!current)
            return fail(lineNo, "value outside of any key");

        Value value;
        size_t pos = 0;
        if (line.front() == '@') {
            pos = 1;
        } else if (line.front() == '"') {
            auto name = readQuoted(line, pos);
            if (!name)
                return fail(lineNo, "unterminated value name");
            value.name = *name;
        } else {
            return fail(lineNo, "a value line must start with '\"' or '@'");
        }
        // No blank may stand between the name and '='.
        if (pos >= line.size() || line[pos] != '=')
            return fail(lineNo, "expected '=' after the value name");
        ++pos;
        std::string rawValue(raw);
        if (pos < line.size() && line[pos] == '"') {
            auto data = readQuoted(line, pos);
            if (!data)
                return fail(lineNo, "unterminated string value");
            // A string value must end the line, apart from trailing blanks.
            if (pos != line.size())
                return fail(lineNo, "text after the string value");
            value.data = *data;
        } else {
            // dword:, hex(...): and friends; a trailing '\' continues on the next line.
            value.isString = false;
            std::string data(line.substr(pos));
            // data joins the right-trimmed continuation lines, while rawValue keeps them
            // untrimmed. Advancing i keeps those lines from being parsed again.
            while (!data.empty() && data.back() == '\\') {
                if (++i >= lines.size())
                    return fail(lineNo, "continued value at the end of the file");
                data += "\r\n";
                data += trimRight(lines[i]);
                rawValue += "\r\n";
                rawValue += lines[i];
            }
            if (data.empty())
                return fail(lineNo, "empty value");
            value.data = std::move(data);
        }
        // The last line of a name wins, as on import; an earlier one stays as text. Keys hold
        // a handful of values, so a scan is cheapest; a key with very many goes by a map.
        auto& entries = current->entries;
        if (entries.size() < 32) {
            for (auto& e : entries)
                if (e.value && sameName(e.value->name, value.name))
                    e.value.reset();
        } else {
            std::string slot = folded(current->path);
            // The NUL separates path from name, so different splits of the same characters cannot
            // collide.
            slot += '\0';
            slot += folded(value.name);
            auto [it, fresh] = valueAt.try_emplace(std::move(slot), entries.size());
            if (!fresh) {
                // Dropping the earlier value turns its line into text only, so it is still written
                // back.
                if (it->second < entries.size())
                    entries[it->second].value.reset();
                it->second = entries.size();
            } else {
                // The map starts late: an earlier line of the name may sit among the first.
                for (size_t k = 0; k < 32 && k < entries.size(); ++k)
                    if (entries[k].value && sameName(entries[k].value->name, value.name))
                        entries[k].value.reset();
            }
        }
        // The raw text is kept, so a value left unchanged is written back byte for byte.
        current->entries.push_back(Entry{std::move(value), std::move(rawValue)});
    }
    if (!headerSeen && !lines.empty())
        return fail(1, "not a registry file");
    if (!headerSeen)
        return Document{};  // an empty file is an empty registry
    return doc;
}

std::string serialize(const Document& doc) {
    std::string out;
    for (const auto& line : doc.leading) {
        out += line;
        out += "\r\n";
    }
    for (const auto& key : doc.keys()) {
        // Keys made by obtain have no line as read, so their line is formatted from the path.
        if (key.rawHead.empty()) {
            out += '[';
            out += key.path;
            out += ']';
        } else {
            out += key.rawHead;
        }
        out += "\r\n";
        for (const auto& e : key.entries) {
            // A value with raw text, and any text-only line, is written as read. Only values set
            // since are formatted.
            out += e.value && e.raw.empty() ? formatValue(*e.value) : e.raw;
            out += "\r\n";
        }
    }
    return out;
}

}  // namespace qorvel::os::regfile
