#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <memory>

namespace qorvel {

// SHA-256 of a stream computed on a worker thread, so hashing overlaps the transfer instead
// of adding to it. Blocks are copied into a bounded queue (a slow hash makes the producer
// wait rather than hold the whole stream in memory).
class HashPipe {
public:
    HashPipe();
    ~HashPipe();  // stops the worker; a hash not asked for is dropped
    HashPipe(const HashPipe&) = delete;
    HashPipe& operator=(const HashPipe&) = delete;

    void reset();                       // forget everything added so far
    void addData(QByteArrayView data);  // returns once the block is queued
    QByteArray result();                // waits for the queue; 32 bytes; then starts afresh

private:
    struct Shared;
    std::unique_ptr<Shared> d_;
};

}  // namespace qorvel
