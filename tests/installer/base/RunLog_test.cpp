// The run log keeps one record a line, whatever the names and addresses from the server hold.
#include <gtest/gtest.h>

#include <QString>
#include <filesystem>

#include "installer/base/Genel.h"
#include "installer/base/RunLog.h"
#include "support/QStringPrinter.h"
#include "support/TempDir.h"

namespace {

TEST(RunLog, ARecordIsOneLineWithoutNul) {
    qorvel::test::TempDir dir;
    // Points the program folder at the temporary directory, so the run log file is created there.
    SetAppFolder(QString::fromStdString(dir.path().string() + "/"));
    const struct {
        const char* name;
        QString text;
    } cases[] = {
        {"line breaks", QStringLiteral("first\r\nsecond\nthird")},
        {"a NUL", QString::fromUtf16(u"before\u0000after", 12)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty log, so the file holds only the one record just appended.
        std::filesystem::remove(RunLog::FilePath().toStdString());
        RunLog::Append(QStringLiteral("QER8"), c.text);
        const std::string log = qorvel::test::readFile(RunLog::FilePath().toStdString());
        EXPECT_EQ(log.find('\0'), std::string::npos);
        ASSERT_FALSE(log.empty());
        // The only LF is the last byte, so the record is one line, ended by a single LF.
        EXPECT_EQ(log.find('\n'), log.size() - 1) << log;
        EXPECT_EQ(log.find('\r'), std::string::npos);
    }
    // Clears the folder set above, so later tests do not write into the temporary directory after
    // it is removed.
    SetAppFolder(QString());
}

// The log speaks the run's language: its Turkish texts through the run's translator, the
// places filled after, once, whatever the arguments hold.
TEST(RunLog, TextsGoThroughTheRunsTranslator) {
    // Maps the two Turkish templates to English and returns any other text unchanged.
    const TTranslate english = [](const QString& text) {
        if (text == QString::fromUtf8("%1 bayttan devam edildi"))
            return QStringLiteral("resumed at %1 bytes");
        if (text == QString::fromUtf8("%2 için vekil sunucu %1"))
            return QStringLiteral("proxy %1 for %2");
        return text;
    };
    const struct {
        const char* name;
        TTranslate translate;
        const char* text;
        QStringList args;
        QString expected;
    } cases[] = {
        {"Turkish without a translator",
         {},
         "%1 bayttan devam edildi",
         {"60000"},
         QString::fromUtf8("60000 bayttan devam edildi")},
        {"English through it",
         english,
         "%1 bayttan devam edildi",
         {"60000"},
         QStringLiteral("resumed at 60000 bytes")},
        {"places in the translation's order",
         english,
         "%2 için vekil sunucu %1",
         {"http://proxy:3128", "example.com"},
         QStringLiteral("proxy http://proxy:3128 for example.com")},
        {"an argument holding a place stays",
         english,
         "%2 için vekil sunucu %1",
         {"%2", "a%1"},
         QStringLiteral("proxy %2 for a%1")},
        {"a place without an argument stays",
         {},
         "%1 ve %3",
         {"bir"},
         QString::fromUtf8("bir ve %3")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The translator is shared by all later RunLog::Text calls until it is replaced.
        RunLog::SetTranslate(c.translate);
        // Arguments fill %1, %2 after translation and in one pass, so "%2" inside an argument
        // stays literal and a place with no argument, such as %3, stays as written.
        EXPECT_EQ(RunLog::Text(c.text, c.args), c.expected);
    }
    // Resets to the empty translator, under which texts stay as written, so other tests see no
    // English.
    RunLog::SetTranslate({});
}

}  // namespace
