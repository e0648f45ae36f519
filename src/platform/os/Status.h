#pragma once

#include <string>
#include <utility>

namespace qorvel::os {

// Outcome of an operation that can fail for a reason the user should read.
struct Status {
    bool ok = true;
    std::string message;

    static Status success() { return {}; }
    static Status failure(std::string why) { return {false, std::move(why)}; }
    explicit operator bool() const { return ok; }
};

}  // namespace qorvel::os
