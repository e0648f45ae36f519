#pragma once

#include <QString>

// The three ways a text becomes a language-file key and a found translation becomes a text
// again. They differ on purpose (window texts keep all but the first "&" and code "=", message
// texts keep "=", TranslateText keeps apostrophes), so every caller picks its own pair.
namespace qorvel::lang {

// Every "&" removed, a doubled "&&" included.
QString AccellTemizle(const QString& MenuCaption);

// Line breaks (CR LF, then lone CR, then lone LF) become `Seperator`; then every "&" goes.
QString EncodeLineBreak(const QString& Value, const QString& Seperator);
// `Seperator` becomes CR LF. An empty separator changes nothing.
QString DecodeLineBreak(const QString& Value, const QString& Seperator);

// Message texts of `_`: EncodeLineBreak with "^M", then "'" becomes "^T".
QString LangStrEncode(const QString& Value);
QString LangStrDecode(const QString& Value);

// Window texts: line breaks to "^M", "'" to "^T", "=" to "^E", then only the first "&" goes.
QString EncodeKey(const QString& Value);
QString DecodeValue(const QString& Value);

}  // namespace qorvel::lang
