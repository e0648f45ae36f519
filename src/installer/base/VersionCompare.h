#pragma once

#include <QString>

// Compares two versions as texts, code unit by code unit by their UTF-16 values, with no
// regard to the locale and no splitting into numbers; when one text begins the other the
// shorter is smaller. Negative, zero or positive as a is smaller, equal or greater.
int CompareVersionText(const QString& a, const QString& b);

// Whether the installed version counts as current against the published one. An installed
// version with more than two "." is cut to the published version's length and must then
// be strictly greater, so 8.02.04.01 is older than both 8.02.04 and 8.02.04.01.
bool InstalledVersionUpToDate(const QString& installed, const QString& web);
