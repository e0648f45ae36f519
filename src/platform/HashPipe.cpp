/*
 * A single worker thread, started in the constructor and joined in the destructor, feeds a Sha256
 * object either from queued copies of the producer's blocks or from a file that grows on disk.
 * Producer and worker share one mutex and one condition variable, and every change of state
 * notifies on it. When a followed file is behind, it is read before any queued block. reset and
 * result first drain, waiting until the worker is idle with nothing left, and only then touch the
 * hash.
 */
#include "platform/HashPipe.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/Sha256.h"
#include "platform/os/Files.h"

namespace qorvel {

namespace {
// addData waits only while the queue is at or above this size, so one block may overshoot it. For
// example, with 7 MiB queued, a 4 MiB block is still accepted, and the queue reaches 11 MiB.
constexpr size_t MaxQueuedBytes = 8 * 1024 * 1024;
// This is the largest single read from a followed file; the worker's buffer is this size.
constexpr qint64 FileBlock = 1024 * 1024;
}  // namespace

struct HashPipe::Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<QByteArray> queue;
    size_t queuedBytes = 0;
    // An empty queue alone does not show that hashing is finished, so drain also waits for this
    // flag to clear.
    bool busy = false;  // the worker is hashing a block taken off the queue
    bool stop = false;
    Sha256 hash;  // used by the worker only, or under the lock when the worker is idle
    std::thread worker;
    // A followed file: hashed up to `written`, read by the worker only.
    std::unique_ptr<os::InputFile> file;
    qint64 written = 0;
    qint64 hashed = 0;
    bool fileFailed = false;

    // A failed file counts as caught up, so neither the worker nor drain waits on it any more.
    bool fileBehind() const { return file && !fileFailed && hashed < written; }

    void run() {
        std::unique_lock lock(mutex);
        for (;;) {
            // When stop is set, the worker returns even if blocks are still queued; they are never
            // hashed.
            changed.wait(lock, [this] { return stop || !queue.empty() || fileBehind(); });
            if (stop) {
                return;
            }
            if (fileBehind()) {
                const qint64 want = std::min<qint64>(written - hashed, FileBlock);
                busy = true;
                // The read and the hashing run without the lock, so addData and fileWritten are
                // not held up. While busy is set, only the worker touches hash.
                lock.unlock();
                const std::int64_t n = file->read(buffer.data(), static_cast<std::uint64_t>(want));
                if (n > 0) {
                    hash.addData(QByteArrayView(buffer.constData(), n));
                }
                lock.lock();
                busy = false;
                if (n > 0) {
                    hashed += n;
                } else {
                    // A read of 0 or less while written promises more bytes marks the file as
                    // failed; result then returns empty.
                    fileFailed = true;  // the bytes said to be there are not
                }
                changed.notify_all();
                continue;
            }
            QByteArray block = std::move(queue.front());
            queue.pop_front();
            queuedBytes -= static_cast<size_t>(block.size());
            busy = true;
            lock.unlock();
            // Removing a block may bring the queue under the limit, which wakes an addData that is
            // waiting.
            changed.notify_all();
            hash.addData(block);
            lock.lock();
            busy = false;
            // This wakes a drain that is waiting for busy to clear.
            changed.notify_all();
        }
    }

    // Waits until the worker has taken and hashed everything queued.
    void drain(std::unique_lock<std::mutex>& lock) {
        changed.wait(lock, [this] { return queue.empty() && !busy && !fileBehind(); });
    }

    QByteArray buffer = QByteArray(FileBlock, Qt::Uninitialized);
};

HashPipe::HashPipe() : d_(std::make_unique<Shared>()) {
    // The worker holds a raw pointer to Shared, which stays valid because the destructor joins the
    // thread before d_ is freed.
    d_->worker = std::thread([s = d_.get()] { s->run(); });
}

HashPipe::~HashPipe() {
    {
        std::lock_guard lock(d_->mutex);
        // stop is set under the lock so that a worker between its check and its wait cannot miss
        // it.
        d_->stop = true;
    }
    d_->changed.notify_all();
    d_->worker.join();
}

void HashPipe::reset() {
    std::unique_lock lock(d_->mutex);
    d_->queue.clear();
    d_->queuedBytes = 0;
    // Setting written equal to hashed makes fileBehind false, so drain waits only for a read
    // already under way, not for the rest of the file.
    d_->written = d_->hashed;  // a followed file is left where it is
    d_->changed.notify_all();
    d_->drain(lock);
    // The hash can be reset only here, once drain has made the worker idle.
    d_->hash.reset();
    d_->file.reset();
    d_->written = d_->hashed = 0;
    d_->fileFailed = false;
}

void HashPipe::addData(QByteArrayView data) {
    std::unique_lock lock(d_->mutex);
    d_->changed.wait(lock, [this] { return d_->queuedBytes < MaxQueuedBytes; });
    // The block is copied, so the caller may reuse its buffer as soon as addData returns.
    d_->queue.emplace_back(data.data(), data.size());
    d_->queuedBytes += static_cast<size_t>(data.size());
    lock.unlock();
    d_->changed.notify_all();
}

QByteArray HashPipe::result() {
    std::unique_lock lock(d_->mutex);
    d_->drain(lock);
    // The failure flag is read before the state is cleared for the next stream.
    const bool failed = d_->fileFailed;
    const QByteArray digest = d_->hash.result();
    d_->file.reset();
    d_->written = d_->hashed = 0;
    d_->fileFailed = false;
    return failed ? QByteArray() : digest;
}

void HashPipe::followFile(std::unique_ptr<os::InputFile> reader, qint64 written) {
    {
        std::lock_guard lock(d_->mutex);
        d_->file = std::move(reader);
        d_->written = written;
        d_->hashed = 0;
        // A null reader counts as failed at once, so result will return empty.
        d_->fileFailed = d_->file == nullptr;
    }
    d_->changed.notify_all();
}

void HashPipe::fileWritten(qint64 written) {
    {
        std::lock_guard lock(d_->mutex);
        // Only the target moves; the worker then reads the new bytes in FileBlock slices.
        d_->written = written;
    }
    d_->changed.notify_all();
}

}  // namespace qorvel
