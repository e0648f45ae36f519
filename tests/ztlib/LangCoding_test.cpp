/*
 * Holds the LangCoding text codings against a table of function, input and expected output, so the
 * codings used for window texts, for `_` and for TranslateText can be compared case by case.
 * Functions that need a line-break separator are wrapped with "^M" to fit a one-argument pointer.
 * A separate test varies that separator, and another checks that the QString printer shows failed
 * comparisons as readable text.
 */
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "support/QStringPrinter.h"
#include "ztlib/LangCoding.h"

namespace {

namespace lang = qorvel::lang;

// Fix the separator at "^M" so these two-argument codings fit the one-argument pointer in Coding.
QString encodeLineBreak(const QString& v) {
    return lang::EncodeLineBreak(v, "^M");
}
QString decodeLineBreak(const QString& v) {
    return lang::DecodeLineBreak(v, "^M");
}

// A printable name for failure traces, paired with the coding to apply.
struct Coding {
    const char* name;
    QString (*fn)(const QString&);
};
const Coding kAccell{"AccellTemizle", lang::AccellTemizle};
const Coding kEncodeLineBreak{"EncodeLineBreak ^M", encodeLineBreak};
const Coding kDecodeLineBreak{"DecodeLineBreak ^M", decodeLineBreak};
const Coding kLangStrEncode{"LangStrEncode", lang::LangStrEncode};
const Coding kLangStrDecode{"LangStrDecode", lang::LangStrDecode};
const Coding kEncodeKey{"EncodeKey", lang::EncodeKey};
const Coding kDecodeValue{"DecodeValue", lang::DecodeValue};

struct Case {
    Coding coding;
    const char* input;
    const char* expected;
};

// The three codings side by side: window texts (EncodeKey/DecodeValue), `_`
// (LangStrEncode/LangStrDecode) and TranslateText (EncodeLineBreak/DecodeLineBreak).
TEST(LangCoding, Table) {
    // AccellTemizle drops every '&', doubled ones included, while EncodeKey drops only the first
    // one. All three encoders turn CRLF, CR and LF into one ^M each, so "\n\r" gives two.
    // EncodeKey also codes ' as ^T and = as ^E, while LangStrEncode codes only '. Each decoder
    // undoes just its own codes and leaves lowercase look-alikes alone.
    const std::vector<Case> cases{
        {kAccell, "&Tamam", "Tamam"},
        {kAccell, "Kaydet && &Çık", "Kaydet  Çık"},
        {kAccell, "Yok", "Yok"},

        {kEncodeKey, "&Kaydet && &Çık", "Kaydet && &Çık"},
        {kLangStrEncode, "&Kaydet && &Çık", "Kaydet  Çık"},
        {kEncodeLineBreak, "&Kaydet && &Çık", "Kaydet  Çık"},

        {kEncodeKey, "a\r\nb\rc\nd", "a^Mb^Mc^Md"},
        {kLangStrEncode, "a\r\nb\rc\nd", "a^Mb^Mc^Md"},
        {kEncodeLineBreak, "a\r\nb\rc\nd", "a^Mb^Mc^Md"},
        {kEncodeLineBreak, "\n\r", "^M^M"},
        {kEncodeLineBreak, "\r\r\n", "^M^M"},

        {kEncodeKey, "Don't = &x", "Don^Tt ^E x"},
        {kLangStrEncode, "Don't = &x", "Don^Tt = x"},
        {kEncodeLineBreak, "Don't = &x", "Don't = x"},
        {kEncodeKey, "&=", "^E"},

        {kDecodeValue, "a^Mb^Tc^Ed", "a\r\nb'c=d"},
        {kLangStrDecode, "a^Mb^Tc^Ed", "a\r\nb'c^Ed"},
        {kDecodeLineBreak, "a^Mb^Tc^Ed", "a\r\nb^Tc^Ed"},
        {kDecodeValue, "^m^t^e", "^m^t^e"},
        {kLangStrDecode, "^m^t", "^m^t"},
        {kDecodeLineBreak, "^m", "^m"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.coding.name) + " of \"" + c.input + "\"");
        EXPECT_EQ(c.coding.fn(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected));
    }
}

TEST(LangCoding, LineBreakSeparatorIsAParameter) {
    // Any separator works; with "|" the '&' is still removed. With an empty separator, decoding
    // leaves the text alone and encoding simply drops the line break.
    EXPECT_EQ(lang::EncodeLineBreak("a\r\nb&", "|"), "a|b");
    EXPECT_EQ(lang::DecodeLineBreak("a|b", "|"), "a\r\nb");
    EXPECT_EQ(lang::DecodeLineBreak("ab", ""), "ab");
    EXPECT_EQ(lang::EncodeLineBreak("a\nb", ""), "ab");
}

// A failed comparison shows the texts as they read, Turkish letters and line breaks too, in
// a list as well; without the printer GoogleTest shows the QChar code units as numbers.
TEST(QStringPrinter, FailuresShowTheText) {
    // Tab, CR, LF and quotes are escaped, control characters appear as \x escapes, Turkish letters
    // print as themselves, and lists appear in braces.
    EXPECT_EQ(::testing::PrintToString(QString::fromUtf8("Şifre\tİptal\r\n\"x\"")),
              "\"Şifre\\tİptal\\r\\n\\\"x\\\"\"");
    EXPECT_EQ(::testing::PrintToString(QStringList{QStringLiteral("a"), QStringLiteral("b")}),
              "{ \"a\", \"b\" }");
    EXPECT_EQ(::testing::PrintToString(QString(QChar(0x01))), "\"\\x01\"");
}

}  // namespace
