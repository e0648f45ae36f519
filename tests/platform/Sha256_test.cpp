/*
 * Checks the incremental SHA-256 hasher against known digests, and the pipe hasher against the
 * direct one on the same bytes. Both objects are reused across inputs, so reset, and for the pipe
 * a finished result, must drop everything fed before. Pieces whose sizes do not line up with
 * blocks, and a file read back while it is still being appended to, make wrong ordering, a lost
 * tail or a stale byte show up as a differing digest.
 */
#include "platform/Sha256.h"

#include "platform/HashPipe.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/os/Files.h"
#include "support/TempDir.h"

namespace {

// Known answers (FIPS 180-2), also when the data comes in uneven pieces.
TEST(Sha256, KnownAnswersInPieces) {
    // Fed in 4093-byte pieces: 244 full ones and a last of 1308. The size is odd, so every piece
    // end but the last falls inside a 64-byte block.
    const std::string million(1000000, 'a');
    const struct {
        std::string data;
        size_t piece;
        const char* hex;
    } cases[] = {
        {"", 1, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", 1, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {million, 4093, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    qorvel::Sha256 hash;
    for (const auto& c : cases) {
        // The junk must be discarded by reset; otherwise every digest below would cover it too.
        hash.addData("left over from an earlier use");
        hash.reset();
        // min() shortens the last piece to what is left. Empty data makes no addData call at all,
        // so only reset and result are exercised.
        for (size_t at = 0; at < c.data.size(); at += c.piece)
            hash.addData(QByteArrayView(
                c.data.data() + at, static_cast<qsizetype>(std::min(c.piece, c.data.size() - at))));
        EXPECT_EQ(hash.result().toHex().toStdString(), c.hex);
    }
}

// A file followed as it grows is hashed as it stands on disk, the kept part first; bytes said
// to be there that are not give no hash at all.
TEST(HashPipe, FollowsAFileAsItGrows) {
    qorvel::test::TempDir dir;
    const std::string path = (dir / "p.part").string();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    // 3 MiB plus 17 bytes, each byte depending on its position, so a range read from the wrong
    // offset changes the digest.
    std::string data(3 * 1024 * 1024 + 17, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7 + i / 1013);
    // 2097157 bytes are on disk before following starts; the other 1048588 are appended
    // afterwards.
    const size_t kept = 2 * 1024 * 1024 + 5;
    ASSERT_EQ(::write(fd, data.data(), kept), static_cast<ssize_t>(kept));
    qorvel::Sha256 direct;
    direct.addData(QByteArrayView(data.data(), static_cast<qsizetype>(data.size())));

    qorvel::HashPipe pipe;
    // The pipe is told how many bytes already sit in the file and hashes them from the file
    // itself.
    pipe.followFile(qorvel::os::InputFile::reopen(fd, nullptr), static_cast<qint64>(kept));
    // Ten appends of 100000 bytes and a last one of 48588. Each fileWritten call reports the new
    // total length, the first being 2197157.
    for (size_t at = kept; at < data.size(); at += 100000) {
        const size_t n = std::min<size_t>(100000, data.size() - at);
        ASSERT_EQ(::write(fd, data.data() + at, n), static_cast<ssize_t>(n));
        pipe.fileWritten(static_cast<qint64>(at + n));
    }
    EXPECT_EQ(pipe.result(), direct.result());

    // Claiming one byte more than the file holds yields an empty result, not a digest of what
    // could be read.
    pipe.followFile(qorvel::os::InputFile::reopen(fd, nullptr),
                    static_cast<qint64>(data.size() + 1));
    EXPECT_TRUE(pipe.result().isEmpty());
    // Followed again and then reset, so only the added abc must count, giving the same digest as
    // the known-answer case.
    pipe.followFile(qorvel::os::InputFile::reopen(fd, nullptr), 10);
    pipe.reset();  // the followed file is dropped
    pipe.addData("abc");
    EXPECT_EQ(pipe.result().toHex(),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    ::close(fd);
}

}  // namespace

namespace {

// The worker-thread hash gives what the direct one gives, across resets and a stream far
// larger than its queue.
TEST(HashPipe, MatchesTheDirectHash) {
    // 40 MiB plus 5 bytes, fed as 160 chunks of 256 KiB and a last one of 5 bytes.
    std::string data(40 * 1024 * 1024 + 5, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 131 + i / 4099);
    qorvel::Sha256 direct;
    direct.addData(QByteArrayView(data.data(), static_cast<qsizetype>(data.size())));
    const QByteArray expected = direct.result();

    qorvel::HashPipe pipe;
    pipe.addData("thrown away by the reset");
    pipe.reset();
    for (size_t at = 0; at < data.size(); at += 256 * 1024)
        pipe.addData(QByteArrayView(data.data() + at, static_cast<qsizetype>(std::min<size_t>(
                                                          256 * 1024, data.size() - at))));
    EXPECT_EQ(pipe.result(), expected);
    // The pipe must start over after result(), since abc alone has to give its known digest.
    pipe.addData("abc");
    EXPECT_EQ(pipe.result().toHex(),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
