/*
 * Sets or removes environment variables portably; ScopedEnv saves the earlier value on
 * construction, and its destructor writes it back or removes the variable.
 */
#include "support/ScopedEnv.h"

#include <cstdlib>

namespace qorvel::test {

void setEnv(const char* name, const std::string& value) {
#ifdef _WIN32
    _putenv_s(name, value.c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
}

void unsetEnv(const char* name) {
#ifdef _WIN32
    // Under _putenv_s an empty value removes the variable.
    _putenv_s(name, "");
#else
    unsetenv(name);
#endif
}

ScopedEnv::ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name))
        old_ = old;
    if (value)
        setEnv(name, *value);
    else
        unsetEnv(name);
}

ScopedEnv::~ScopedEnv() {
    if (old_)
        setEnv(name_, *old_);
    else
        unsetEnv(name_);
}

}  // namespace qorvel::test
