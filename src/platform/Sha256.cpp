#include "platform/Sha256.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace qorvel {

struct Sha256::Context {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    ~Context() { EVP_MD_CTX_free(ctx); }
};

Sha256::Sha256() : d_(std::make_unique<Context>()) {
    if (d_->ctx == nullptr) {
        throw std::bad_alloc();
    }
    reset();
}

Sha256::~Sha256() = default;

void Sha256::reset() {
    EVP_DigestInit_ex(d_->ctx, EVP_sha256(), nullptr);
}

void Sha256::addData(QByteArrayView data) {
    EVP_DigestUpdate(d_->ctx, data.data(), static_cast<size_t>(data.size()));
}

QByteArray Sha256::result() {
    QByteArray out(EVP_MAX_MD_SIZE, '\0');
    unsigned int length = 0;
    EVP_DigestFinal_ex(d_->ctx, reinterpret_cast<unsigned char*>(out.data()), &length);
    out.resize(static_cast<qsizetype>(length));
    reset();
    return out;
}

}  // namespace qorvel
