#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <memory>

namespace qorvel {
namespace os {
class InputFile;
}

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
    // Waits for the queue; 32 bytes, or empty when a followed file could not be read; then
    // starts afresh.
    QByteArray result();

    // Instead of added blocks, hashes a file from its start as it grows on disk: a file that
    // is being continued, whose kept bytes must be hashed as they are there, overlapping with
    // the transfer of the rest. `written`: the bytes on disk now; fileWritten tells of more.
    // Called after reset.
    void followFile(std::unique_ptr<os::InputFile> reader, qint64 written);
    void fileWritten(qint64 written);

private:
    struct Shared;
    std::unique_ptr<Shared> d_;
};

}  // namespace qorvel
