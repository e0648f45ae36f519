#include "installer/console/ConsoleExit.h"

#include <algorithm>

namespace ConsoleExit {

int Mixed(const std::vector<int>& codes) {
    int whole = 0;  // 2 to 5: the run did not reach its products
    int mixed = 0;  // 1, 6 to 9: the products' results
    auto lowest = [](int current, int code) {
        return current == 0 ? code : std::min(current, code);
    };
    for (int code : codes) {
        if (code == Done)
            continue;
        if (code >= ListUnavailable && code <= CannotLock)
            whole = lowest(whole, code);
        else if (code == Failed || (code >= ProxyCredentials && code <= OutsideWindow))
            mixed = lowest(mixed, code);
        else
            mixed = Failed;
    }
    return whole != 0 ? whole : mixed;
}

}  // namespace ConsoleExit
