#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace bench {

inline double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// 256 KiB of a fixed pattern: a package body is this block repeated.
inline const std::string& block() {
    static const std::string b = [] {
        std::string s(256 * 1024, '\0');
        for (std::size_t i = 0; i < s.size(); ++i)
            s[i] = static_cast<char>(i * 31 + 7);
        return s;
    }();
    return b;
}

}  // namespace bench
