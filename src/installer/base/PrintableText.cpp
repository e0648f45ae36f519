#include "installer/base/PrintableText.h"

// Line breaks, tabs, NUL and other control characters would split a row, shift its columns or
// reach the terminal as commands; each becomes a blank.
QString PrintableText(QString text) {
    for (QChar& c : text) {
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Separator_Line ||
            category == QChar::Separator_Paragraph)
            c = u' ';
    }
    return text;
}
