#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <memory>

namespace qorvel {

// SHA-256 over data given in pieces, at the speed of the processor's hash instructions
// (libcrypto): a package is hashed while it streams without slowing the transfer.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void reset();
    void addData(QByteArrayView data);
    QByteArray result();  // 32 bytes; the hash is then reset

private:
    struct Context;
    std::unique_ptr<Context> d_;
};

}  // namespace qorvel
