/*
 * Table tests for three naming and checking helpers used around downloads. IsSafeSetupFileName
 * accepts only a plain file name and explains any refusal through its out-parameter. FileNameSafe
 * rewrites display text into a usable file name. ExpectedSha256 reads a product's published hash
 * from a version list.
 */
#include "installer/list/DownloadNames.h"

#include <gtest/gtest.h>

#include "installer/list/VersionList.h"
#include "support/QStringPrinter.h"

namespace {

// Refused: path separators, drive prefixes, "..", empty or blank names, reserved device names
// (even with an extension), a trailing dot or blank, wildcards and control characters. COM0 and
// superscript four pass while superscripts one to three do not. CONSOLE passes because only exact
// device names count.
TEST(DownloadNames, SetupFileNameTable) {
    const struct {
        const char* name;
        bool safe;
    } cases[] = {
        {"qer8setup.exe", true},
        {"Qorvel ERP Setup 8.02.exe", true},
        {"../qer8setup.exe", false},
        {"..\\qer8setup.exe", false},
        {"sub/qer8setup.exe", false},
        {"C:qer8setup.exe", false},
        {"C:\\Windows\\x.exe", false},
        {"/etc/x.exe", false},
        {"..", false},
        {"a..exe", false},
        {"", false},
        {"   ", false},
        {"CON", false},
        {"con.exe", false},
        {"LPT1.exe", false},
        {"COM0.exe", true},
        {"COM\u00B9.exe", false},
        {"lpt\u00B3", false},
        {"COM\u2074.exe", true},
        {"CONSOLE.exe", true},
        {"x.exe.", false},
        {"x.exe ", false},
        {"x?.exe", false},
        {"x\t.exe", false},
    };
    for (const auto& c : cases) {
        QString why;
        EXPECT_EQ(IsSafeSetupFileName(QString::fromUtf8(c.name), &why), c.safe) << c.name;
        // The reason string is filled exactly when the name is refused.
        EXPECT_EQ(why.isEmpty(), c.safe) << c.name;
    }
}

// Forbidden characters become '_'. Trailing dots and blanks are dropped, and an empty result
// becomes "_". A reserved device name is prefixed with '_'. Invisible format characters
// (bidirectional overrides, zero-width spaces, tag characters) are removed, while ordinary Turkish
// letters stay.
TEST(DownloadNames, ReadableFileNameTable) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"Qorvel ERP 8.02.04", "Qorvel ERP 8.02.04"},
        {"Muhasebe: Yıl/Sonu 8.1", "Muhasebe_ Yıl_Sonu 8.1"},
        {"a<b>c\"d|e?f*g\\h", "a_b_c_d_e_f_g_h"},
        {"Name . . ", "Name"},
        {"...", "_"},
        {"", "_"},
        {"CON", "_CON"},
        // A right-to-left override would make "...fdp.exe" read as "...exe.pdf".
        {"Fatura\u202Efdp.", "Faturafdp"},
        {"a\u200Bb\u2066c\uFEFF", "abc"},
        {"x\U000E0041y", "xy"},
        {"COM\u00B2", "_COM\u00B2"},
        {"Çağrı Şöför 8", "Çağrı Şöför 8"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileNameSafe(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

// The key is matched case-insensitively as SHA256_ plus the code, and blanks around the value are
// trimmed. A value of exactly 64 hex digits gives Published. A missing key gives NotPublished, and
// any other value gives Unreadable.
TEST(DownloadNames, HashLineTable) {
    const QString good = QString(64, u'a');
    const struct {
        const char* name;
        QStringList lines;
        TExpectedHash::Kind state;
    } cases[] = {
        {"published", {"SHA256_QER8=" + good}, TExpectedHash::Published},
        {"upper-case hex and blanks around",
         {"sha256_qer8= " + good.toUpper() + " "},
         TExpectedHash::Published},
        {"not published", {"SURUM_QER8=8.1"}, TExpectedHash::NotPublished},
        {"other product only", {"SHA256_QER9=" + good}, TExpectedHash::NotPublished},
        // A line that is there but cannot be read never turns the check off.
        {"too short", {"SHA256_QER8=" + good.left(63)}, TExpectedHash::Unreadable},
        {"too long", {"SHA256_QER8=" + good + "a"}, TExpectedHash::Unreadable},
        {"not hex", {"SHA256_QER8=" + good.left(63) + "g"}, TExpectedHash::Unreadable},
        {"prefixed", {"SHA256_QER8=sha256:" + good}, TExpectedHash::Unreadable},
        {"empty", {"SHA256_QER8="}, TExpectedHash::Unreadable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TExpectedHash h = ExpectedSha256(TVersionList(c.lines), "QER8");
        EXPECT_EQ(h.State, c.state);
        // Sixty-four hex digits decode to 32 raw bytes. Only the Unreadable state carries a note.
        EXPECT_EQ(h.Sha256.size(), c.state == TExpectedHash::Published ? 32 : 0);
        EXPECT_EQ(!h.Note.isEmpty(), c.state == TExpectedHash::Unreadable);
    }
}

}  // namespace
