/*
 * Checks that 32 bytes are a usable Ed25519 public key before libcrypto verifies with them. The
 * bytes are read as a little-endian y coordinate whose top bit is the sign of x. The checks run in
 * a fixed order, and the first one that fails is the result: length, range below p, a sign bit on
 * a point whose x is 0, a listed small-order y, and then whether any curve point has that y.
 * Ed25519KeyProblem turns the result into text for logs. VerifyEd25519 runs the same check and
 * only then hands the raw key, message and 64-byte signature to libcrypto's one-shot verification.
 */
#include "platform/Ed25519.h"

#include <openssl/bn.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <memory>

namespace qorvel {

namespace {

using Bytes = std::array<unsigned char, 32>;

// The y coordinates (little-endian, sign bit clear) of the points of order 1, 2, 4 and 8:
// 0 (two points), 1, p - 1 and two of order 8 (two points each).
constexpr Bytes kSmallOrderY[] = {
    {},
    {0x01},
    {0xec, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
     0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
     0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f},
    {0x26, 0xe8, 0x95, 0x8f, 0xc2, 0xb2, 0x27, 0xb0, 0x45, 0xc3, 0xf4,
     0x89, 0xf2, 0xef, 0x98, 0xf0, 0xd5, 0xdf, 0xac, 0x05, 0xd3, 0xc6,
     0x33, 0x39, 0xb1, 0x38, 0x02, 0x88, 0x6d, 0x53, 0xfc, 0x05},
    {0xc7, 0x17, 0x6a, 0x70, 0x3d, 0x4d, 0xd8, 0x4f, 0xba, 0x3c, 0x0b,
     0x76, 0x0d, 0x10, 0x67, 0x0f, 0x2a, 0x20, 0x53, 0xfa, 0x2c, 0x39,
     0xcc, 0xc6, 0x4e, 0xc7, 0xfd, 0x77, 0x92, 0xac, 0x03, 0x7a},
};

// y < p = 2^255 - 19, y little-endian with the sign bit clear.
bool BelowP(const Bytes& y) {
    // In little-endian order p is 0xed, thirty 0xff bytes, then 0x7f, so the bytes are compared
    // from the top down and the first byte below p's byte decides. For example, p - 1 ends in a
    // low byte of 0xec and passes, while p itself ends in 0xed and fails.
    if (y[31] != 0x7f)
        return true;
    for (int i = 30; i >= 1; --i)
        if (y[size_t(i)] != 0xff)
            return true;
    return y[0] < 0xed;
}

// Whether some x has x^2 = (y^2 - 1) / (d y^2 + 1) mod p, d = -121665 / 121666.
bool OnCurve(const Bytes& y) {
    using Bn = std::unique_ptr<BIGNUM, decltype(&BN_free)>;
    // Any allocation failure makes OnCurve false, so the caller reports such a key as NotOnCurve.
    const std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> ctx(BN_CTX_new(), &BN_CTX_free);
    auto make = [] { return Bn(BN_new(), &BN_free); };
    Bn p = make(), d = make(), yy = make(), u = make(), v = make(), t = make(), e = make();
    if (!ctx || !p || !d || !yy || !u || !v || !t || !e)
        return false;
    // BN_lebin2bn reads the bytes little-endian, the same order as the key encoding.
    Bn y0(BN_lebin2bn(y.data(), int(y.size()), nullptr), &BN_free);
    // Each BN call returns nonzero on success, so the && chain stops at the first failure. It
    // computes u = y^2 - 1, adding p first so that u stays non-negative when y^2 mod p is 0. It
    // then computes v = (d y^2 + 1)^-1 and t = u v mod p, and raises t to the power (p - 1) / 2.
    bool ok =
        y0 && BN_set_word(p.get(), 1) && BN_lshift(p.get(), p.get(), 255) &&
        BN_sub_word(p.get(), 19) &&
        // d = (p - 121665) * 121666^-1
        BN_set_word(t.get(), 121666) && BN_mod_inverse(t.get(), t.get(), p.get(), ctx.get()) &&
        BN_copy(d.get(), p.get()) && BN_sub_word(d.get(), 121665) &&
        BN_mod_mul(d.get(), d.get(), t.get(), p.get(), ctx.get()) &&
        BN_mod_sqr(yy.get(), y0.get(), p.get(), ctx.get()) && BN_copy(u.get(), yy.get()) &&
        BN_add(u.get(), u.get(), p.get()) && BN_sub_word(u.get(), 1) &&
        BN_mod_mul(v.get(), d.get(), yy.get(), p.get(), ctx.get()) && BN_add_word(v.get(), 1) &&
        BN_mod_inverse(v.get(), v.get(), p.get(), ctx.get()) &&
        BN_mod_mul(t.get(), u.get(), v.get(), p.get(), ctx.get()) &&
        // Euler's criterion: t^((p-1)/2) is 0 or 1 for a square.
        BN_copy(e.get(), p.get()) && BN_sub_word(e.get(), 1) && BN_rshift1(e.get(), e.get()) &&
        BN_mod_exp(t.get(), t.get(), e.get(), p.get(), ctx.get());
    // t is zero only when u is 0, which happens for y = 1 or y = p - 1, where x = 0. t is one for
    // any other square; a non-square gives p - 1.
    return ok && (BN_is_zero(t.get()) || BN_is_one(t.get()));
}

}  // namespace

TEd25519Key CheckEd25519PublicKey(QByteArrayView publicKey) {
    if (publicKey.size() != 32)
        return TEd25519Key::WrongLength;
    Bytes y{};
    // The key is copied into a fixed array so that the sign bit can be masked without touching the
    // caller's bytes.
    std::copy_n(reinterpret_cast<const unsigned char*>(publicKey.data()), 32, y.begin());
    const bool negative = (y[31] & 0x80) != 0;
    // The top bit belongs to x, not to y, so it is cleared before y is compared with p or with the
    // table.
    y[31] &= 0x7f;
    if (!BelowP(y))
        return TEd25519Key::NonCanonical;
    // x is 0 only for y = 1 and y = p - 1; "-0" is no second encoding of them.
    if (negative && (y == kSmallOrderY[1] || y == kSmallOrderY[2]))
        return TEd25519Key::NonCanonical;
    // The sign bit is already cleared, so both signs of each listed y are caught here.
    if (std::find(std::begin(kSmallOrderY), std::end(kSmallOrderY), y) != std::end(kSmallOrderY))
        return TEd25519Key::SmallOrder;
    // This is reached only for a y that is in range and not of small order.
    if (!OnCurve(y))
        return TEd25519Key::NotOnCurve;
    return TEd25519Key::Usable;
}

const char* Ed25519KeyProblem(TEd25519Key check) {
    switch (check) {
        case TEd25519Key::Usable:
            return "";
        case TEd25519Key::WrongLength:
            return "not base64 of 32 bytes";
        case TEd25519Key::NonCanonical:
            return "a non-canonical encoding";
        case TEd25519Key::NotOnCurve:
            return "not a point of the curve";
        case TEd25519Key::SmallOrder:
            return "a small-order point";
    }
    // This covers a value outside the named enumerators, which no case above matches.
    return "unusable";
}

bool VerifyEd25519(QByteArrayView publicKey, QByteArrayView message, QByteArrayView signature) {
    // The key check comes first, so a key that is not usable never reaches libcrypto.
    if (CheckEd25519PublicKey(publicKey) != TEd25519Key::Usable || signature.size() != 64)
        return false;
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char*>(publicKey.data()), 32),
        &EVP_PKEY_free);
    if (!key)
        return false;
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(),
                                                                      &EVP_MD_CTX_free);
    // Ed25519 takes no separate digest, so the digest argument is null and verification is
    // one-shot.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // Only a return of 1 means the signature holds; both 0 and negative values count as false.
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), 64,
                            reinterpret_cast<const unsigned char*>(message.data()),
                            static_cast<size_t>(message.size())) == 1;
}

}  // namespace qorvel
