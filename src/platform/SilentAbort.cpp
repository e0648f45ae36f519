#include "platform/SilentAbort.h"

namespace qorvel {

const char* SilentAbort::what() const noexcept {
    return "silent abort";
}

void abortSilently() {
    throw SilentAbort();
}

}  // namespace qorvel
