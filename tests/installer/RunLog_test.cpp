// The run log keeps one record a line, whatever the names and addresses from the server hold.
#include <gtest/gtest.h>

#include <QString>
#include <filesystem>

#include "installer/Genel.h"
#include "installer/RunLog.h"
#include "support/QStringPrinter.h"
#include "support/TempDir.h"

namespace {

// Both texts would split or cut a record in a line-per-record log. The file is removed before each
// case so it holds one record, whose only '\n' must be its last byte, with no '\r' or NUL. The
// explicit length of 12 keeps the NUL inside the second text.
TEST(RunLog, ARecordIsOneLineWithoutNul) {
    qorvel::test::TempDir dir;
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
        std::filesystem::remove(RunLog::FilePath().toStdString());
        RunLog::Append(QStringLiteral("QER8"), c.text);
        const std::string log = qorvel::test::readFile(RunLog::FilePath().toStdString());
        EXPECT_EQ(log.find('\0'), std::string::npos);
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.find('\n'), log.size() - 1) << log;
        EXPECT_EQ(log.find('\r'), std::string::npos);
    }
    // Reset so later tests do not write into this folder.
    SetAppFolder(QString());
}

}  // namespace
