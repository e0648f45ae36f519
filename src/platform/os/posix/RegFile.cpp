#include "platform/os/posix/RegFile.h"

#include "platform/os/Ascii.h"

namespace qorvel::os::regfile {

namespace {

char lower(char c) {
    return ascii::toLower(c);
}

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
std::optional<std::string> readQuoted(std::string_view s, size_t& pos) {
    std::string out;
    for (++pos; pos < s.size(); ++pos) {
        char c = s[pos];
        if (c == '\\') {
            if (++pos >= s.size())
                return std::nullopt;
            out += s[pos];
        } else if (c == '"') {
            ++pos;
            return out;
        } else {
            out += c;
        }
    }
    return std::nullopt;
}

void appendQuoted(std::string& out, std::string_view s) {
    out += '"';
    for (char c : s) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    out += '"';
}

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

}  // namespace

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

Key* Document::find(std::string_view path) {
    for (auto& k : keys)
        if (sameName(k.path, path))
            return &k;
    return nullptr;
}

const Key* Document::find(std::string_view path) const {
    return const_cast<Document*>(this)->find(path);
}

bool Document::exists(std::string_view path) const {
    for (const auto& k : keys) {
        if (sameName(k.path, path))
            return true;
        if (k.path.size() > path.size() && k.path[path.size()] == '\\' &&
            sameName(std::string_view(k.path).substr(0, path.size()), path))
            return true;
    }
    return false;
}

Key& Document::obtain(std::string_view path) {
    if (Key* k = find(path))
        return *k;
    keys.push_back(Key{std::string(path), {}});
    return keys.back();
}

std::optional<Document> parse(std::string_view text, std::string* why) {
    auto fail = [&](size_t line, const std::string& reason) -> std::optional<Document> {
        if (why)
            *why = "line " + std::to_string(line) + ": " + reason;
        return std::nullopt;
    };
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    auto lines = splitLines(text);

    Document doc;
    Key* current = nullptr;
    bool headerSeen = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const size_t lineNo = i + 1;
        std::string_view line = trimRight(lines[i]);
        if (trimLeft(line).empty() || line.front() == ';')
            continue;
        if (!headerSeen) {
            if (line != kHeader)
                return fail(lineNo, "expected \"" + std::string(kHeader) + "\"");
            headerSeen = true;
            continue;
        }
        if (line.front() == '[') {
            if (line.back() != ']' || line.size() < 3)
                return fail(lineNo, "a key line must end with ']'");
            std::string_view path = line.substr(1, line.size() - 2);
            if (path.front() == '-')
                return fail(lineNo, "key deletions do not belong in a stored registry");
            while (!path.empty() && path.back() == '\\')
                path.remove_suffix(1);
            // "[\]" would be kept as a key without a name, which is written back as "[]".
            if (path.empty())
                return fail(lineNo, "a key line must name a key");
            current = &doc.obtain(path);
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
        if (pos >= line.size() || line[pos] != '=')
            return fail(lineNo, "expected '=' after the value name");
        ++pos;
        if (pos < line.size() && line[pos] == '"') {
            auto data = readQuoted(line, pos);
            if (!data)
                return fail(lineNo, "unterminated string value");
            if (pos != line.size())
                return fail(lineNo, "text after the string value");
            value.data = *data;
        } else {
            // dword:, hex(...): and friends; a trailing '\' continues on the next line.
            value.isString = false;
            std::string raw(line.substr(pos));
            while (!raw.empty() && raw.back() == '\\') {
                if (++i >= lines.size())
                    return fail(lineNo, "continued value at the end of the file");
                raw += "\r\n";
                raw += trimRight(lines[i]);
            }
            if (raw.empty())
                return fail(lineNo, "empty value");
            value.data = raw;
        }
        bool replaced = false;
        for (auto& v : current->values)
            if (sameName(v.name, value.name)) {
                v = value;  // the last line wins, as on import
                replaced = true;
            }
        if (!replaced)
            current->values.push_back(std::move(value));
    }
    if (!headerSeen && !lines.empty())
        return fail(1, "not a registry file");
    return doc;
}

std::string serialize(const Document& doc) {
    std::string out(kHeader);
    out += "\r\n\r\n";
    for (const auto& key : doc.keys) {
        out += '[';
        out += key.path;
        out += "]\r\n";
        for (const auto& v : key.values) {
            if (v.name.empty())
                out += '@';
            else
                appendQuoted(out, v.name);
            out += '=';
            if (v.isString)
                appendQuoted(out, v.data);
            else
                out += v.data;
            out += "\r\n";
        }
        out += "\r\n";
    }
    return out;
}

}  // namespace qorvel::os::regfile
