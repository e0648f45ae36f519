#include "platform/HashPipe.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/Sha256.h"

namespace qorvel {

namespace {
constexpr size_t MaxQueuedBytes = 8 * 1024 * 1024;
}

struct HashPipe::Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<QByteArray> queue;
    size_t queuedBytes = 0;
    bool busy = false;  // the worker is hashing a block taken off the queue
    bool stop = false;
    Sha256 hash;  // used by the worker only, or under the lock when the worker is idle
    std::thread worker;

    void run() {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return stop || !queue.empty(); });
            if (stop) {
                return;
            }
            QByteArray block = std::move(queue.front());
            queue.pop_front();
            queuedBytes -= static_cast<size_t>(block.size());
            busy = true;
            lock.unlock();
            changed.notify_all();
            hash.addData(block);
            lock.lock();
            busy = false;
            changed.notify_all();
        }
    }

    // Waits until the worker has taken and hashed everything queued.
    void drain(std::unique_lock<std::mutex>& lock) {
        changed.wait(lock, [this] { return queue.empty() && !busy; });
    }
};

HashPipe::HashPipe() : d_(std::make_unique<Shared>()) {
    d_->worker = std::thread([s = d_.get()] { s->run(); });
}

HashPipe::~HashPipe() {
    {
        std::lock_guard lock(d_->mutex);
        d_->stop = true;
    }
    d_->changed.notify_all();
    d_->worker.join();
}

void HashPipe::reset() {
    std::unique_lock lock(d_->mutex);
    d_->queue.clear();
    d_->queuedBytes = 0;
    d_->changed.notify_all();
    d_->drain(lock);
    d_->hash.reset();
}

void HashPipe::addData(QByteArrayView data) {
    std::unique_lock lock(d_->mutex);
    d_->changed.wait(lock, [this] { return d_->queuedBytes < MaxQueuedBytes; });
    d_->queue.emplace_back(data.data(), data.size());
    d_->queuedBytes += static_cast<size_t>(data.size());
    lock.unlock();
    d_->changed.notify_all();
}

QByteArray HashPipe::result() {
    std::unique_lock lock(d_->mutex);
    d_->drain(lock);
    return d_->hash.result();
}

}  // namespace qorvel
