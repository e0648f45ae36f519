#include "ztlib/WebAddress.h"

#include <QRegularExpression>

namespace qorvel {

std::optional<QString> WebAddressOf(const QString& text) {
    static const QRegularExpression hostName(
        QStringLiteral("^[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)+(/\\S*)?$"));
    static const QRegularExpression webUrl(QStringLiteral("^https?://\\S+$"),
                                           QRegularExpression::CaseInsensitiveOption);
    if (webUrl.match(text).hasMatch())
        return text;
    if (hostName.match(text).hasMatch())
        return QStringLiteral("http://") + text;
    return std::nullopt;
}

}  // namespace qorvel
