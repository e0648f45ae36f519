// The registry stand-in's file reader. A file it accepts is written back, and the written file
// is accepted again with the same keys and values and written back the same; every key it
// lists is found by its path in any letter case.
#include <algorithm>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "platform/os/posix/RegFile.h"

namespace {

using namespace qorvel::os::regfile;

bool sameDocument(const Document& a, const Document& b) {
    if (a.keys.size() != b.keys.size())
        return false;
    for (size_t k = 0; k < a.keys.size(); ++k) {
        const Key& x = a.keys[k];
        const Key& y = b.keys[k];
        if (x.path != y.path || x.values.size() != y.values.size())
            return false;
        for (size_t v = 0; v < x.values.size(); ++v)
            if (x.values[v].name != y.values[v].name ||
                x.values[v].isString != y.values[v].isString ||
                x.values[v].data != y.values[v].data)
                return false;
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

    for (const Key& key : doc->keys) {
        FUZZ_CHECK(doc->find(key.path) == &key);
        FUZZ_CHECK(doc->find(upper(key.path)) == &key);
        FUZZ_CHECK(doc->exists(key.path));
        // A key's values have distinct names: the last line of a name counts, as on import.
        for (size_t i = 0; i < key.values.size(); ++i)
            for (size_t j = i + 1; j < key.values.size(); ++j)
                FUZZ_CHECK(!sameName(key.values[i].name, key.values[j].name));
    }
    return 0;
}
