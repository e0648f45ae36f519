#pragma once

#include <QString>
#include <filesystem>

namespace qorvel {

// A path between the Qt side and platform/os. Through UTF-16, so that no narrow code page
// (Windows' ANSI one) garbles a name.
inline std::filesystem::path ToPath(const QString& path) {
    return std::filesystem::path(path.toStdU16String());
}

inline QString FromPath(const std::filesystem::path& path) {
    return QString::fromStdU16String(path.u16string());
}

}  // namespace qorvel
