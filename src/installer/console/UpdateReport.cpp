/*
 * Small helpers that the run and the mirror sync both use to write their report: the JSON document
 * with its fixed keys, and cell and heading texts for the console tables. Texts placed in the
 * document or in a cell here pass through PrintableText, except the translated headings and the
 * prebuilt products array.
 */
#include "installer/console/UpdateReport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "installer/base/PrintableText.h"

// Empty text becomes JSON null rather than "", so a reader can test the key for null.
QJsonValue TextOrNull(const QString& text) {
    return text.isEmpty() ? QJsonValue() : QJsonValue(PrintableText(text));
}

QByteArray UpdateJson(int exitCode, const QString& error, const QJsonArray& products,
                      const QStringList& warnings, const QString& proxy, const QString& mirror) {
    QJsonArray printable;
    for (const QString& warning : warnings)
        printable.append(PrintableText(warning));
    // All six keys are always present; QJsonObject writes them sorted by name, not in this order.
    return QJsonDocument(QJsonObject{{"exitCode", exitCode},
                                     {"error", TextOrNull(error)},
                                     {"products", products},
                                     {"proxy", TextOrNull(proxy)},
                                     {"mirror", TextOrNull(mirror)},
                                     {"warnings", printable}})
        .toJson(QJsonDocument::Indented);
}

QString Dash(const QString& text) {
    // simplified() folds newlines and runs of spaces into single spaces, so a cell stays on one
    // table row.
    return text.isEmpty() ? QStringLiteral("-") : PrintableText(text).simplified();
}

QStringList Headings(const TTranslate& translate, std::initializer_list<const char*> texts) {
    QStringList headings;
    for (const char* text : texts)
        headings << translate(QString::fromUtf8(text));
    return headings;
}

// Flushed at once, so a document or table is whole on its stream before any later progress line on
// the other stream.
void Write(std::FILE* file, const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), file);
    std::fflush(file);
}
