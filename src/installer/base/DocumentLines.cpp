#include "installer/base/DocumentLines.h"

#include <filesystem>
#include <string_view>

#include "platform/PathText.h"
#include "platform/os/CodePage.h"
#include "platform/os/Files.h"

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
    // comes to splitting each line at every "<br>": a "<br>" never spans a line break. Done
    // in one pass, so the lines are the only copy made of the text.
    QStringList lines;
    const QStringView view(text);
    const qsizetype size = view.size();
    const QLatin1String br("<br>");
    qsizetype start = 0;
    bool afterBr = false;  // a "<br>" at the very end still ends a line
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = view[i];
        if (c == u'\r' || c == u'\n') {
            lines.append(view.sliced(start, i - start).toString());
            if (c == u'\r' && i + 1 < size && view[i + 1] == u'\n')
                ++i;
            start = i + 1;
            afterBr = false;
        } else if (c == u'<' && view.sliced(i).startsWith(br)) {
            lines.append(view.sliced(start, i - start).toString());
            i += br.size() - 1;
            start = i + 1;
            afterBr = true;
        }
    }
    if (start < size || afterBr)
        lines.append(view.sliced(start).toString());
    return lines;
}

std::optional<QByteArray> ReadDocumentFile(const QString& path, QString& error) {
    auto read = qorvel::os::readRegularFile(qorvel::ToPath(path), MaxDocumentSize);
    if (read.state == qorvel::os::FileRead::State::Missing) {
        error = path + ": no such file";
        return std::nullopt;
    }
    if (read.state == qorvel::os::FileRead::State::Refused) {
        error = QString::fromStdString(read.why);
        return std::nullopt;
    }
    return QByteArray(read.bytes.data(), static_cast<qsizetype>(read.bytes.size()));
}
