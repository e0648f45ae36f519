// The registry stand-in's file reader. A file it accepts is written back, and the written file
// is accepted again with the same keys and values and written back the same; every key it
// lists is found by its path in any letter case.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "platform/os/posix/RegFile.h"

namespace {

using namespace qorvel::os::regfile;

// The values a key holds, in file order; lines that are no value (comments, shadowed values)
// are only text.
std::vector<const Value*> valuesOf(const Key& key) {
    std::vector<const Value*> values;
    for (const Entry& entry : key.entries)
        if (entry.value)
            values.push_back(&*entry.value);
    return values;
}

bool sameDocument(const Document& a, const Document& b) {
    if (a.keys().size() != b.keys().size())
        return false;
    for (size_t k = 0; k < a.keys().size(); ++k) {
        const Key& x = a.keys()[k];
        const Key& y = b.keys()[k];
        const auto xs = valuesOf(x);
        const auto ys = valuesOf(y);
        if (x.path != y.path || xs.size() != ys.size())
            return false;
        for (size_t v = 0; v < xs.size(); ++v)
            if (xs[v]->name != ys[v]->name || xs[v]->isString != ys[v]->isString ||
                xs[v]->data != ys[v]->data)
                return false;
    }
    return true;
}

// Well-formed UTF-8 without NUL: what a decoded expandable string must be.
bool cleanUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const size_t n = c == 0           ? 0
                         : c < 0x80       ? 1
                         : (c >> 5) == 6  ? 2
                         : (c >> 4) == 14 ? 3
                         : (c >> 3) == 30 ? 4
                                          : 0;
        if (n == 0 || i + n > s.size())
            return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2)
                return false;
        i += n;
    }
    return true;
}

std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string why;
    const auto doc = parse(text, &why);
    if (!doc) {
        FUZZ_CHECK(!why.empty());  // a refusal says which line and why
        return 0;
    }
    const std::string written = serialize(*doc);
    std::string again;
    const auto reread = parse(written, &again);
    if (!reread)
        std::fprintf(stderr, "written file refused: %s\n", again.c_str());
    FUZZ_CHECK(reread.has_value());
    FUZZ_CHECK(sameDocument(*doc, *reread));
    FUZZ_CHECK(serialize(*reread) == written);

    for (const Key& key : doc->keys()) {
        FUZZ_CHECK(doc->find(key.path) == &key);
        FUZZ_CHECK(doc->find(upper(key.path)) == &key);
        FUZZ_CHECK(doc->exists(key.path));
        // A key's values have distinct names: the last line of a name counts, as on import.
        const auto values = valuesOf(key);
        for (size_t i = 0; i < values.size(); ++i)
            for (size_t j = i + 1; j < values.size(); ++j)
                FUZZ_CHECK(!sameName(values[i]->name, values[j]->name));
        // A quoted string reads as it is; an expandable one decodes to clean text or not at all.
        for (const Value* v : values) {
            const std::optional<std::string> read = stringOf(*v);
            if (v->isString)
                FUZZ_CHECK(read == v->data);
            else if (read)
                FUZZ_CHECK(cleanUtf8(*read));
        }
    }
    return 0;
}
