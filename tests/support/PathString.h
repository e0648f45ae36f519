#pragma once

#include <QString>
#include <filesystem>
#include "support/QStringPrinter.h"

namespace qorvel::test {

// A test's path as the Qt side takes it.
inline QString Q(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

}  // namespace qorvel::test
