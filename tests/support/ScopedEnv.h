#pragma once

#include <optional>
#include <string>

namespace qorvel::test {

void setEnv(const char* name, const std::string& value);
void unsetEnv(const char* name);

// Sets (or, given nullopt, removes) an environment variable for one scope and puts the
// previous state back at its end.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace qorvel::test
