#include "installer/DocumentLines.h"

#include <string_view>

#include "platform/os/CodePage.h"

QString AnsiToText(QByteArrayView bytes) {
    const std::string utf8 =
        qorvel::os::decodeAnsi(std::string_view(bytes.data(), static_cast<size_t>(bytes.size())));
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QStringList SplitTextLines(QStringView text) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(text.mid(start, i - start).toString());
        if (c == u'\r' && i + 1 < size && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < size)
        lines.append(text.mid(start).toString());
    return lines;
}

QString JoinTextLines(const QStringList& lines) {
    QString text;
    qsizetype length = 0;
    for (const QString& line : lines)
        length += line.size() + 2;
    text.reserve(length);
    for (const QString& line : lines) {
        text += line;
        text += QLatin1String("\r\n");
    }
    return text;
}

QStringList DocumentLines(QByteArrayView body) {
    const QString text = AnsiToText(body);
    // Joining the lines with CR LF, replacing every "<br>" by CR LF and splitting again
    // comes to splitting each line at every "<br>": a "<br>" never spans a line break.
    QStringList lines;
    for (const QString& line : SplitTextLines(text))
        lines.append(line.split(QLatin1String("<br>"), Qt::KeepEmptyParts, Qt::CaseSensitive));
    return lines;
}
