/*
 * Turns texts into language-file keys and found translations back into texts, using "^M" for line
 * breaks, "^T" for apostrophes and "^E" for "=".
 */
#include "ztlib/LangCoding.h"

namespace qorvel::lang {

namespace {

const QString kLineBreak = QStringLiteral("^M");
const QString kApostrophe = QStringLiteral("^T");
const QString kEquals = QStringLiteral("^E");
const QString kCrLf = QStringLiteral("\r\n");

QString codeLineBreaks(QString text, const QString& code) {
    // CR LF goes first so the pair becomes one code: "a\r\nb\rc" gives "a^Mb^Mc".
    text.replace(kCrLf, code);
    text.replace(QChar(u'\r'), code);
    text.replace(QChar(u'\n'), code);
    return text;
}

}  // namespace

QString AccellTemizle(const QString& MenuCaption) {
    QString result = MenuCaption;
    result.remove(QChar(u'&'));
    return result;
}

QString EncodeLineBreak(const QString& Value, const QString& Seperator) {
    return AccellTemizle(codeLineBreaks(Value, Seperator));
}

QString DecodeLineBreak(const QString& Value, const QString& Seperator) {
    if (Seperator.isEmpty())  // QString::replace would put CR LF between every character
        return Value;
    QString result = Value;
    return result.replace(Seperator, kCrLf);
}

QString LangStrEncode(const QString& Value) {
    // The apostrophe is coded after the line breaks and "&" are handled, so it is kept in the key.
    return EncodeLineBreak(Value, kLineBreak).replace(QChar(u'\''), kApostrophe);
}

QString LangStrDecode(const QString& Value) {
    QString result = Value;
    result.replace(kLineBreak, kCrLf);
    return result.replace(kApostrophe, QStringLiteral("'"));
}

QString EncodeKey(const QString& Value) {
    QString result = codeLineBreaks(Value, kLineBreak);
    result.replace(QChar(u'\''), kApostrophe);
    result.replace(QChar(u'='), kEquals);
    // Only the first "&" is removed: "&&Save" becomes "&Save".
    const qsizetype amp = result.indexOf(QChar(u'&'));
    if (amp >= 0)
        result.remove(amp, 1);
    return result;
}

QString DecodeValue(const QString& Value) {
    QString result = Value;
    result.replace(kLineBreak, kCrLf);
    result.replace(kApostrophe, QStringLiteral("'"));
    // The codes come back in the order line break, apostrophe, then equals.
    return result.replace(kEquals, QStringLiteral("="));
}

}  // namespace qorvel::lang
