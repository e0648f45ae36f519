#pragma once

#include <QString>
#include <functional>

// A fixed text through the language file in use; none: the text as it stands.
using TTranslate = std::function<QString(const QString&)>;

inline QString Translated(const TTranslate& translate, const QString& text) {
    return translate ? translate(text) : text;
}
inline QString Translated(const TTranslate& translate, const char* text) {
    return Translated(translate, QString::fromUtf8(text));
}
