#pragma once

// Letter case as Windows treats names (registry keys, drive letters, extensions): ASCII
// only, never the user's locale (a Turkish locale would fold 'I' to a dotless i).
namespace qorvel::os::ascii {

constexpr bool isAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
constexpr char toLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}
constexpr char toUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

}  // namespace qorvel::os::ascii
