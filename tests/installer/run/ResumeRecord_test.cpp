/*
 * Tests the record of a partial download. It checks the record's text round trip and the strict
 * refusal of damaged text, which validator goes into If-Range, whether a record allows resuming at
 * all, and whether a 206's Content-Range continues the part.
 */
#include "installer/run/ResumeRecord.h"
#include "support/QStringPrinter.h"

#include <gtest/gtest.h>

namespace {

TEST(ResumeRecord, RoundTripAndDamagedRecordsRefused) {
    const TResumeRecord r{.Address = QString::fromUtf8("http://127.0.0.1:8080/pkg/çay.zip"),
                          .Length = 1000,
                          .ETag = "\"v1\"",
                          .LastModified = "Tue, 01 Jun 2027 10:00:00 GMT",
                          .Sha256 = "ab12",
                          .Kept = 600};
    // Every field but Kept survives Serialise followed by Parse.
    const auto back = TResumeRecord::Parse(r.Serialise());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Address, r.Address);
    EXPECT_EQ(back->Length, 1000);
    EXPECT_EQ(back->ETag, r.ETag);
    EXPECT_EQ(back->LastModified, r.LastModified);
    EXPECT_EQ(back->Sha256, r.Sha256);
    // What the part holds is read from its size, never from the record.
    EXPECT_EQ(back->Kept, 0);
    EXPECT_FALSE(r.Serialise().contains("600"));

    // Each variant is one small change to good text, and each must be refused: a different magic
    // line, a missing last byte, an extra line or kept line, a signed or zero length, or CR LF
    // line ends.
    const QByteArray good = r.Serialise();
    const struct {
        const char* name;
        QByteArray bytes;
    } damaged[] = {
        {"empty", ""},
        {"cut short", good.left(good.size() - 1)},
        {"another magic", QByteArray(good).replace("QORVEL-RESUME 2", "QORVEL-RESUME 1")},
        {"an earlier run's record with its kept count", good + "kept=600\n"},
        {"length not a count", QByteArray(good).replace("length=1000", "length=+1000")},
        {"length nothing", QByteArray(good).replace("length=1000", "length=0")},
        {"a line more", good + "extra=1\n"},
        {"CR LF line ends", QByteArray(good).replace("\n", "\r\n")},
    };
    for (const auto& d : damaged) {
        EXPECT_FALSE(TResumeRecord::Parse(d.bytes)) << d.name;
    }
    // A value with a line end cannot be written, so it can never forge a field.
    TResumeRecord forged = r;
    forged.ETag = "\"v1\"\nsha256=999";
    EXPECT_TRUE(forged.Serialise().isEmpty());
}

TEST(ResumeRecord, ValidatorForIfRange) {
    // A strong ETag wins. A weak one is passed over for Last-Modified, and a weak ETag alone gives
    // an empty If-Range.
    EXPECT_EQ((TResumeRecord{.ETag = "\"v1\"", .LastModified = "lm"}).IfRange(), "\"v1\"");
    EXPECT_EQ((TResumeRecord{.ETag = "W/\"v1\"", .LastModified = "lm"}).IfRange(), "lm");
    EXPECT_EQ((TResumeRecord{.ETag = "W/\"v1\""}).IfRange(), "");
    // Resuming needs a hash, a strong ETag or a Last-Modified; a record with none of them, or with
    // only a weak ETag, cannot resume.
    EXPECT_FALSE((TResumeRecord{.Sha256 = ""}).CanResume());
    EXPECT_TRUE((TResumeRecord{.Sha256 = "ab"}).CanResume());
    // A weak ETag alone cannot tell two builds apart: nothing is kept for it.
    EXPECT_FALSE((TResumeRecord{.ETag = "W/\"v1\""}).CanResume());
    EXPECT_TRUE((TResumeRecord{.ETag = "W/\"v1\"", .Sha256 = "ab"}).CanResume());
    EXPECT_TRUE((TResumeRecord{.ETag = "\"v1\""}).CanResume());
    EXPECT_TRUE((TResumeRecord{.LastModified = "lm"}).CanResume());
}

// ContentRangeContinues accepts only a range that starts exactly at the kept size, ends at the
// last byte, and names a total equal to the known length, or any total when the length is -1. The
// total comes back through the pointer, and it must be 0 on every refusal.
TEST(ResumeRecord, ContentRangeTable) {
    const struct {
        const char* header;
        qint64 kept, length;
        bool continues;
        qint64 total;
    } cases[] = {
        {"bytes 600-999/1000", 600, 1000, true, 1000},
        {"bytes 600-999/1000", 600, -1, true, 1000},   // length unknown before
        {"bytes 601-999/1000", 600, 1000, false, 0},   // not where the part ends
        {"bytes 600-998/1000", 600, 1000, false, 0},   // not up to the end
        {"bytes 600-1199/1200", 600, 1000, false, 0},  // another file
        {"bytes 600-999/*", 600, 1000, false, 0},
        {"bytes */1000", 600, 1000, false, 0},
        {"items 600-999/1000", 600, 1000, false, 0},
        {"", 600, 1000, false, 0},
    };
    for (const auto& c : cases) {
        // Reset per case, so a value left by the previous case cannot pass.
        qint64 total = 0;
        EXPECT_EQ(ContentRangeContinues(c.header, c.kept, c.length, &total), c.continues)
            << c.header;
        EXPECT_EQ(total, c.total) << c.header;
    }
}

}  // namespace
