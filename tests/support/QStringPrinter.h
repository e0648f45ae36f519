#pragma once

// GoogleTest finds a printer for a value by argument-dependent lookup: a PrintTo beside the
// type, here in the global namespace with QString. Without it a QString is printed as the
// container of QChar it also is, one code unit after another as numbers. Include this in
// every test that compares QStrings, before the first comparison.
#include <QString>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os) {
    // Quoted UTF-8, with the characters a reader could not see written out.
    *os << '"';
    for (const char c : text.toStdString()) {
        switch (c) {
            case '\n':
                *os << "\\n";
                break;
            case '\r':
                *os << "\\r";
                break;
            case '\t':
                *os << "\\t";
                break;
            case '"':
                *os << "\\\"";
                break;
            case '\\':
                *os << "\\\\";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    static const char hex[] = "0123456789abcdef";
                    *os << "\\x" << hex[(c >> 4) & 0xf] << hex[c & 0xf];
                } else {
                    *os << c;
                }
        }
    }
    *os << '"';
}
