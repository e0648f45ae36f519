#include "installer/console/ConsoleText.h"

#include <algorithm>

namespace {

// `text` cut to `width` characters, the cut marked.
QString Cut(const QString& text, qsizetype width) {
    if (text.size() <= width)
        return text;
    return width <= 1 ? text.left(width) : text.left(width - 1) + QChar(0x2026);
}

}  // namespace

QByteArray TextTable(const QList<QStringList>& rows, int columns, const QList<int>& shrinkable) {
    constexpr qsizetype gap = 2;
    constexpr qsizetype narrowest = 8;  // a cut cell keeps this much
    QList<qsizetype> widths(rows.front().size(), 0);
    for (const QStringList& row : rows)
        for (qsizetype i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], row[i].size());
    auto total = [&widths] {
        qsizetype sum = 0;
        for (qsizetype w : widths)
            sum += w + gap;
        return sum - gap;
    };
    // A line as wide as the terminal wraps on some terminals: keep one column free.
    const qsizetype room = columns - 1;
    if (columns > 0) {
        for (int i : shrinkable)
            if (total() > room && i < widths.size())
                widths[i] = std::max(std::min(widths[i], narrowest), widths[i] - (total() - room));
    }
    QString text;
    if (columns <= 0 || total() <= room) {
        for (const QStringList& row : rows) {
            QString line;
            for (qsizetype i = 0; i < row.size(); ++i)
                line += i + 1 < row.size() ? Cut(row[i], widths[i]).leftJustified(widths[i] + gap)
                                           : Cut(row[i], widths[i]);
            text += line + "\n";
        }
        return text.toUtf8();
    }
    // Too narrow for columns: the first two cells head a block, the others follow as
    // "HEADING: value", as many on a line as fit.
    const QStringList& heading = rows.front();
    for (qsizetype r = 1; r < rows.size(); ++r) {
        const QStringList& row = rows[r];
        text += Cut(row.mid(0, 2).join(QString(gap, u' ')), room) + "\n";
        QString line;
        for (qsizetype i = 2; i < row.size(); ++i) {
            const QString piece = Cut(heading.value(i) + ": " + row[i], room - gap);
            if (!line.isEmpty() && line.size() + gap + piece.size() > room) {
                text += line + "\n";
                line.clear();
            }
            line += QString(gap, u' ') + piece;
        }
        if (!line.isEmpty())
            text += line + "\n";
    }
    return text.toUtf8();
}
