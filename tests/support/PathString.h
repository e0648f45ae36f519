#pragma once

#include <QString>
#include <filesystem>

namespace qorvel::test {

// A test's path as the Qt side takes it.
inline QString Q(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

}  // namespace qorvel::test
