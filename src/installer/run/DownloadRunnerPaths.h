#pragma once

#include <QString>

// Path helpers shared by the runner's source files.
namespace runner_detail {

inline QString withoutTrailingDelimiter(QString path) {
    while (path.size() > 1 && (path.endsWith(u'/') || path.endsWith(u'\\'))) {
        path.chop(1);
    }
    return path;
}

}  // namespace runner_detail
