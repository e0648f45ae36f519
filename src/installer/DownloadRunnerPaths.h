#pragma once

#include <QString>
#include <filesystem>

// Path helpers shared by the runner's source files.
namespace runner_detail {

// Through UTF-16, so that no narrow code page (Windows' ANSI one) garbles a name.
inline std::filesystem::path toPath(const QString& s) {
    return std::filesystem::path(s.toStdU16String());
}

inline QString withoutTrailingDelimiter(QString path) {
    while (path.size() > 1 && (path.endsWith(u'/') || path.endsWith(u'\\'))) {
        path.chop(1);
    }
    return path;
}

}  // namespace runner_detail
