#pragma once

#include <cstdio>
#include <cstdlib>

// A property of the reader under fuzzing. A failure aborts, so libFuzzer keeps the input as a
// crash, just as for a sanitizer report.
#define FUZZ_CHECK(condition)                                                               \
    do {                                                                                    \
        if (!(condition)) {                                                                 \
            std::fprintf(stderr, "%s:%d: property does not hold: %s\n", __FILE__, __LINE__, \
                         #condition);                                                       \
            std::abort();                                                                   \
        }                                                                                   \
    } while (0)
