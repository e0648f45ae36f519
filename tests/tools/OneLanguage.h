#pragma once

// Whether a run's output speaks one language. The rule, for every line of standard output,
// standard error and the run log:
// - an English run (the demo's language file) shows no letter only Turkish has (çğıöşü and
//   their capitals) and no fixed part of a Turkish text of the language file;
// - a Turkish run (no language file) shows no fixed part of an English text of the language
//   file and none of a few English words Turkish never uses.
// A fixed part is what lies between a text's %1, %2 ... places, when it holds at least two
// words and is not also part of a text of the other language (names such as "Qorvel ERP" and
// file names are the same in both). JSON field names and values such as "done" are single
// words, never fixed parts: they stay.
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>
#include <string>

namespace qorvel::test {

class OneLanguage {
public:
    explicit OneLanguage(const QString& languageFile) {
        QFile file(languageFile);
        if (!file.open(QIODevice::ReadOnly))
            return;
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
        QStringList turkish, english;
        for (qsizetype i = 1; i < lines.size(); ++i) {  // the first line is never read
            const qsizetype eq = lines[i].indexOf(u'=');
            if (eq <= 0)
                continue;
            turkish << decoded(lines[i].left(eq));
            english << decoded(lines[i].mid(eq + 1));
        }
        turkishParts_ = parts(turkish, english);
        englishParts_ = parts(english, turkish);
        loaded_ = !turkishParts_.isEmpty() && !englishParts_.isEmpty();
    }

    bool loaded() const { return loaded_; }

    // The lines of `text` in the other language, each with why; empty when it speaks one.
    QStringList wrongLines(const std::string& text, bool englishRun) const {
        static const QRegularExpression turkishLetter(QStringLiteral("[çğıöşüÇĞİÖŞÜ]"));
        static const QRegularExpression englishWord(
            QStringLiteral("\\b(the|was|were|cannot|could|from|with|bytes|taken|resumed)\\b"),
            QRegularExpression::CaseInsensitiveOption);
        QStringList wrong;
        for (const QString& line : QString::fromStdString(text).split(u'\n')) {
            QString why;
            if (englishRun && line.contains(turkishLetter))
                why = QStringLiteral("a Turkish letter");
            else if (!englishRun && line.contains(englishWord))
                why = QStringLiteral("an English word");
            for (const QString& part : englishRun ? turkishParts_ : englishParts_) {
                if (why.isEmpty() && line.contains(part))
                    why = QStringLiteral("\"%1\" of the language file").arg(part);
            }
            if (!why.isEmpty())
                wrong << why + QStringLiteral(": ") + line;
        }
        return wrong;
    }

private:
    static QString decoded(QString text) {
        text.replace(QStringLiteral("^M"), QStringLiteral("\n"));
        text.replace(QStringLiteral("^T"), QStringLiteral("'"));
        text.replace(QStringLiteral("^E"), QStringLiteral("="));
        return text.remove(u'&');
    }
    // The fixed parts of `texts` that no text of `others` holds.
    static QSet<QString> parts(const QStringList& texts, const QStringList& others) {
        static const QRegularExpression place(QStringLiteral("%\\d|\\n"));
        const QString all = others.join(u'\n');
        QSet<QString> found;
        for (const QString& text : texts) {
            for (QString part : text.split(place)) {
                part = part.trimmed();
                if (part.count(u' ') >= 1 && !all.contains(part))
                    found.insert(part);
            }
        }
        return found;
    }

    QSet<QString> turkishParts_, englishParts_;
    bool loaded_ = false;
};

}  // namespace qorvel::test
