#include "installer/base/VersionCompare.h"

int CompareVersionText(const QString& a, const QString& b) {
    // Case-sensitive QString comparison orders by UTF-16 code units, not code points.
    return QString::compare(a, b, Qt::CaseSensitive);
}

bool InstalledVersionUpToDate(const QString& installed, const QString& web) {
    if (installed.count(u'.') > 2)
        return CompareVersionText(installed.left(web.size()), web) > 0;
    return CompareVersionText(installed, web) >= 0;
}
