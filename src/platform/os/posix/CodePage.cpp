/*
 * Converts between UTF-8 and the ANSI code page that the environment chooses. For UTF-8 (65001)
 * the text is only revalidated; single-byte pages go through a byte-to-character table that iconv
 * builds once per page and the process then keeps. decodeAnsi and encodeAnsi read ansiCodePage on
 * every call, so a change of the variable takes effect on the next conversion.
 */
#include "platform/os/CodePage.h"

#include <iconv.h>

#include <array>
#include <cstdlib>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/os/posix/Utf8.h"

namespace qorvel::os {

namespace {

// Used when the variable is unset, is not a plain decimal number, or names a page that is neither
// UTF-8 nor an accepted single-byte page.
constexpr unsigned kDefaultCodePage = 1254;
constexpr unsigned kUtf8 = 65001;

// Next code point of UTF-8 text; invalid sequences give U+FFFD and skip one byte.
char32_t nextCodePoint(std::string_view s, size_t& i) {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    if (c < 0x80) {
        ++i;
        return c;
    }
    // F5..FF lead nothing: they would make code points above U+10FFFF or look like the
    // three-byte form.
    int len = c >= 0xF0 && c <= 0xF4  ? 4
              : c >= 0xE0 && c < 0xF0 ? 3
              : c >= 0xC2 && c < 0xE0 ? 2
                                      : 0;
    if (len == 0 || i + len > s.size()) {
        ++i;
        return 0xFFFD;
    }
    // The lead byte keeps its low 7-len bits: for C3 A9 that is C3 & 1F = 03, and (03 << 6) | 29
    // gives U+00E9.
    char32_t cp = c & (0x7F >> len);
    for (int k = 1; k < len; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // Two-byte overlongs are already excluded by starting at C2; longer forms are checked here,
    // together with surrogates and values above U+10FFFF.
    const bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
    if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += len;
    return cp;
}

// One single-byte code page: byte -> character and back. Built once through iconv.
struct SingleByteTable {
    std::array<char32_t, 256> toUnicode{};
    std::unordered_map<char32_t, unsigned char> fromUnicode;
};

const SingleByteTable& table(unsigned codePage) {
    static std::mutex mutex;
    static std::unordered_map<unsigned, SingleByteTable> tables;
    std::lock_guard lock(mutex);
    // The entry is inserted before it is filled, but the mutex is held throughout, so no caller
    // sees a half-built table. unordered_map keeps element references stable, so the returned
    // reference stays valid after later insertions.
    auto [it, fresh] = tables.try_emplace(codePage);
    SingleByteTable& t = it->second;
    if (!fresh)
        return t;
    const std::string name = "CP" + std::to_string(codePage);
    iconv_t cd = iconv_open("UTF-32LE", name.c_str());
    for (unsigned byte = 0; byte < 256; ++byte) {
        // Undefined bytes map to the control character of the same value, as Windows does.
        char32_t cp = byte;
        if (cd != reinterpret_cast<iconv_t>(-1)) {
            char in = static_cast<char>(byte);
            unsigned char out[4];
            char* inp = &in;
            char* outp = reinterpret_cast<char*>(out);
            size_t inLeft = 1, outLeft = sizeof out;
            // Resets the converter's shift state so that each byte is converted on its own.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            // Accepted only when the byte yields exactly one 4-byte UTF-32LE unit, which is
            // assembled little-endian below.
            if (iconv(cd, &inp, &inLeft, &outp, &outLeft) != static_cast<size_t>(-1) &&
                outLeft == 0)
                cp =
                    out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<char32_t>(out[3]) << 24);
        }
        t.toUnicode[byte] = cp;
        // try_emplace keeps the first byte for a character that several bytes map to.
        t.fromUnicode.try_emplace(cp, static_cast<unsigned char>(byte));
    }
    if (cd != reinterpret_cast<iconv_t>(-1))
        iconv_close(cd);
    return t;
}

// Windows' single-byte ANSI and OEM pages that iconv knows; double-byte pages are not
// stood in for.
bool knownSingleByte(unsigned cp) {
    if (!(cp == 874 || (cp >= 1250 && cp <= 1258) || cp == 437 || cp == 850 || cp == 852 ||
          cp == 866))
        return false;
    const std::string name = "CP" + std::to_string(cp);
    iconv_t cd = iconv_open("UTF-32LE", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    iconv_close(cd);
    return true;
}

}  // namespace

unsigned ansiCodePage() {
    if (const char* v = std::getenv("QORVEL_ANSI_CODEPAGE")) {
        char* end = nullptr;
        // An empty value parses as 0 with end at the terminator; no check accepts 0, so it falls
        // back to the default.
        const unsigned long cp = std::strtoul(v, &end, 10);
        if (end && *end == '\0' && (cp == kUtf8 || knownSingleByte(static_cast<unsigned>(cp))))
            return static_cast<unsigned>(cp);
    }
    return kDefaultCodePage;
}

std::string decodeAnsi(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    const unsigned cp = ansiCodePage();
    if (cp == kUtf8) {
        for (size_t i = 0; i < bytes.size();)
            appendUtf8(out, nextCodePoint(bytes, i));
        return out;
    }
    const SingleByteTable& t = table(cp);
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80)
            out += c;
        else
            appendUtf8(out, t.toUnicode[b]);
    }
    return out;
}

std::string encodeAnsi(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    const unsigned cp = ansiCodePage();
    if (cp == kUtf8) {
        for (size_t i = 0; i < utf8.size();)
            appendUtf8(out, nextCodePoint(utf8, i));
        return out;
    }
    const SingleByteTable& t = table(cp);
    for (size_t i = 0; i < utf8.size();) {
        const char32_t c = nextCodePoint(utf8, i);
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        auto it = t.fromUnicode.find(c);
        // Characters the page cannot hold become '?'.
        out += it != t.fromUnicode.end() ? static_cast<char>(it->second) : '?';
    }
    return out;
}

}  // namespace qorvel::os
