// A language file loaded and looked up. Keys come from the file's own lines (as written, with
// their letter case changed, cut short), both search modes are compared with a plain scan,
// TranslateText runs over each, and a line made by the three codings from the input is
// appended and must be found again.
#include <QByteArray>
#include <QString>

#include "FuzzCheck.h"
#include "ztlib/FileSearch.h"
#include "ztlib/LangCoding.h"

namespace {

using namespace qorvel::lang;

QString foldAscii(QString s) {
    for (QChar& c : s)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    return s;
}

// The plain answer: every line feed that starts "<key>=" (matches do not overlap), and the
// rest of the first such line.
struct Expected {
    QList<qsizetype> matches;
    QString value;
};
struct Text {
    QString plain;
    QString folded;  // ASCII letters lowered, as the case-blind search compares
    explicit Text(const QString& t) : plain(t), folded(foldAscii(t)) {}
};
Expected plainScan(const Text& text, const QString& key, bool caseSensitive) {
    Expected e;
    if (key.isEmpty())
        return e;
    const QString pattern = '\n' + key + '=';
    const QString& hay = caseSensitive ? text.plain : text.folded;
    const QString needle = caseSensitive ? pattern : foldAscii(pattern);
    for (qsizetype at = hay.indexOf(needle); at >= 0; at = hay.indexOf(needle, at + needle.size()))
        e.matches.append(at);
    if (!e.matches.isEmpty()) {
        const qsizetype from = e.matches.first() + pattern.size();
        const qsizetype cr = text.plain.indexOf(u'\r', from);
        e.value = text.plain.mid(from, cr < 0 ? -1 : cr - from);
    }
    return e;
}

void checkKey(TFileSearch& search, const Text& text, const QString& key) {
    for (const bool caseSensitive : {true, false}) {
        search.SetCaseSensitive(caseSensitive);
        const Expected e = plainScan(text, key, caseSensitive);
        FUZZ_CHECK(search.Find(key, false) == e.value);
        FUZZ_CHECK(search.Find(key, true) == (e.value.isEmpty() ? key : e.value));
        // Find leaves the scan after its match; FindNext goes on to the later ones.
        for (qsizetype i = 1; i < e.matches.size() && i < 8; ++i)
            FUZZ_CHECK(search.FindNext() == e.matches[i]);
        if (e.matches.size() > 0 && e.matches.size() < 8)
            FUZZ_CHECK(search.FindNext() == -1);
    }
    search.SetCaseSensitive(true);
    (void)TranslateText(&search, key);
}

QString oneLineBreakForm(QString s) {
    return s.replace(QLatin1String("\r\n"), QLatin1String("\n"))
        .replace(u'\r', u'\n')
        .replace(QLatin1String("\n"), QLatin1String("\r\n"));
}

// The codings give the text back where it holds no "^" (the codes' own mark) and no "&".
void checkCodings(const QString& s) {
    FUZZ_CHECK(!EncodeKey(s).contains(u'\r') && !EncodeKey(s).contains(u'\n'));
    FUZZ_CHECK(!EncodeKey(s).contains(u'='));
    FUZZ_CHECK(!LangStrEncode(s).contains(u'&') && !AccellTemizle(s).contains(u'&'));
    if (s.contains(u'^') || s.contains(u'&'))
        return;
    FUZZ_CHECK(DecodeValue(EncodeKey(s)) == oneLineBreakForm(s));
    FUZZ_CHECK(LangStrDecode(LangStrEncode(s)) == oneLineBreakForm(s));
    FUZZ_CHECK(DecodeLineBreak(EncodeLineBreak(s, QStringLiteral("^M")), QStringLiteral("^M")) ==
               oneLineBreakForm(s));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString text = languageFileText(bytes);
    // Every line ends in CR LF; no other line break is left.
    FUZZ_CHECK(text.isEmpty() || text.endsWith(QLatin1String("\r\n")));
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r')
            FUZZ_CHECK(i + 1 < text.size() && text[i + 1] == u'\n');
        if (text[i] == u'\n')
            FUZZ_CHECK(i > 0 && text[i - 1] == u'\r');
    }

    static TFileSearch search;
    search.SetData(text.constData(), static_cast<int>(text.size()));
    const QStringList lines = text.split(QLatin1String("\r\n"));
    const Text scanned(text);
    int keys = 0;
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(u'=');
        const QString key = eq < 0 ? line : line.left(eq);
        checkKey(search, scanned, key);
        checkKey(search, scanned, key.toUpper());
        checkKey(search, scanned, key.left(key.size() / 2));
        checkCodings(line);
        if (++keys == 16)
            break;
    }

    // A line coded from the input's first and last line is found by its key, unless an
    // earlier line has that key.
    if (lines.size() >= 2) {
        const QString key = EncodeKey(lines.first());
        const QString value = EncodeKey(lines.at(lines.size() - 2));
        const QString extended = text + key + '=' + value + QLatin1String("\r\n");
        static TFileSearch more;
        more.SetData(extended.constData(), static_cast<int>(extended.size()));
        const Expected e = plainScan(Text(extended), key, true);
        FUZZ_CHECK(more.Find(key, false) == e.value);
        if (!key.isEmpty() && plainScan(scanned, key, true).matches.isEmpty())
            FUZZ_CHECK(e.value == value);
        more.ClearData();
    }
    // Nothing of this input stays behind, so libFuzzer's leak check sees a balanced run.
    search.ClearData();
    return 0;
}
