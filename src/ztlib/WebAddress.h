#pragma once

#include <QString>
#include <optional>

namespace qorvel {

// What the shell may open for a web link taken from settings or a language file: an http(s)
// address as it stands, a bare host name (optionally with a path) with "http://" in front,
// nothing for anything else. To the shell a bare name or a path is also a file: a program
// path or a UNC path in settings.ini would be started, and xdg-open takes a bare host name
// for a missing file.
std::optional<QString> WebAddressOf(const QString& text);

}  // namespace qorvel
