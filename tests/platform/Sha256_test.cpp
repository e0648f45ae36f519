#include "platform/Sha256.h"

#include <gtest/gtest.h>

namespace {

// Known answers (FIPS 180-2), also when the data comes in uneven pieces.
TEST(Sha256, KnownAnswersInPieces) {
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
        hash.addData("left over from an earlier use");
        hash.reset();
        for (size_t at = 0; at < c.data.size(); at += c.piece)
            hash.addData(QByteArrayView(
                c.data.data() + at, static_cast<qsizetype>(std::min(c.piece, c.data.size() - at))));
        EXPECT_EQ(hash.result().toHex().toStdString(), c.hex);
    }
}

}  // namespace
