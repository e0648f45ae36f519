/*
 * A local HTTP server for resume tests that serves one body under /r/pkg.zip and /r/pkg.exe and
 * answers each GET as the Answer switch says. The handler runs under the mutex. It logs the Range
 * and If-Range it received and the body bytes it chose to send, sets a 200, 206 or 416, and hands
 * the body to a content provider. Tests call set before any request, may switch the answer or arm
 * a drop between requests, and read ranges, ifRanges and sent afterwards; each reader returns a
 * copy taken under the same mutex.
 */
#pragma once

#include "DownloadRunnerFixture.h"

namespace runner_test {

// One package that honours Range and If-Range the way a web server does, with switches for
// the answers a resume must survive (some of them lies), and a drop of the line after some
// bytes, once.
class RangedServer {
public:
    // Range is the honest default. Whole answers 200 with the full body whatever was asked.
    // Status416 refuses every ranged request that passes the validator check. OtherRange starts
    // one byte later than asked.
    enum class Answer {
        Range,
        Whole,
        Status416,
        OtherRange,
        IgnoreIfRange,  // a 206 whatever If-Range says
        BareRange,      // a 206 without ETag or Last-Modified
        ShortNoLength,  // a 206 without Content-Length that ends 100 bytes early
        LongNoLength,   // a 206 without Content-Length that runs 100 bytes past the total
    };

    RangedServer() {
        http_.server().Get(
            R"(/r/pkg\.(zip|exe))", [this](const httplib::Request& req, httplib::Response& res) {
                takeOverRanges(req);
                std::lock_guard lock(mutex_);
                const std::string range = req.get_header_value("Range");
                const std::string ifRange = req.get_header_value("If-Range");
                ranges_.push_back(range);
                ifRanges_.push_back(ifRange);
                // Only a ranged answer loses its validators, so the first full download still
                // hands the client an ETag or Last-Modified to resume with.
                const bool bare = answer_ == Answer::BareRange && !range.empty();
                if (!etag_.empty() && !bare)
                    res.set_header("ETag", etag_);
                if (!lastModified_.empty() && !bare)
                    res.set_header("Last-Modified", lastModified_);
                // With no If-Range the range is unconditional. Otherwise If-Range must equal the
                // current ETag or Last-Modified, and a mismatch falls through to a 200 with the
                // whole body, as after the file changed.
                const bool validatorHolds = ifRange.empty() || ifRange == etag_ ||
                                            ifRange == lastModified_ ||
                                            answer_ == Answer::IgnoreIfRange;
                size_t from = 0;
                if (range.starts_with("bytes=") && validatorHolds && answer_ != Answer::Whole) {
                    // stoul reads the start and stops at the dash, so "bytes=600-" gives 600; the
                    // end of the range is never read, and the answer always runs to the last byte.
                    const size_t first = std::stoul(range.substr(6));
                    if (answer_ == Answer::Status416) {
                        res.status = 416;
                        // The 416 names the total and carries no body, so sent records 0.
                        res.set_header("Content-Range", "bytes */" + std::to_string(body_.size()));
                        sent_.push_back(0);
                        return;
                    }
                    // With a body of 1000 and a request from 600, OtherRange answers "bytes
                    // 601-999/1000" and sends from byte 601.
                    from = answer_ == Answer::OtherRange ? first + 1 : first;
                    res.status = 206;
                    res.set_header("Content-Range", "bytes " + std::to_string(from) + "-" +
                                                        std::to_string(body_.size() - 1) + "/" +
                                                        std::to_string(body_.size()));
                } else {
                    res.status = 200;
                }
                // The tail is copied into a shared string that the provider owns. Providers run
                // after the handler returns and the lock is released, so a later set cannot change
                // a response in flight.
                const auto rest = std::make_shared<const std::string>(body_.substr(from));
                // The chunked provider sends no Content-Length. With 400 bytes left, ShortNoLength
                // sends 300 and LongNoLength sends 500, the last 100 being 'L'.
                if (res.status == 206 &&
                    (answer_ == Answer::ShortNoLength || answer_ == Answer::LongNoLength)) {
                    const auto lie = std::make_shared<const std::string>(
                        answer_ == Answer::ShortNoLength ? rest->substr(0, rest->size() - 100)
                                                         : *rest + std::string(100, 'L'));
                    sent_.push_back(lie->size());
                    res.set_chunked_content_provider(
                        "application/zip", [lie](size_t offset, httplib::DataSink& sink) {
                            if (offset >= lie->size()) {
                                sink.done();
                                return true;
                            }
                            return sink.write(lie->data() + offset,
                                              std::min<size_t>(16384, lie->size() - offset));
                        });
                    return;
                }
                // The drop applies once. dropAfter(600) on a 1000-byte answer records 600 and
                // announces 1000, and the provider returns false at offset 600, which cuts the
                // connection; the reset lets the next request through whole. The 416 and no-length
                // paths return before this point, so an armed drop waits for the next answer that
                // gets here.
                const size_t limit = std::min(dropAt_.value_or(rest->size()), rest->size());
                dropAt_.reset();
                sent_.push_back(limit);
                res.set_content_provider(
                    rest->size(), "application/zip",
                    [rest, limit](size_t offset, size_t length, httplib::DataSink& sink) {
                        if (offset >= limit)
                            return false;  // the line drops
                        return sink.write(rest->data() + offset, std::min(length, limit - offset));
                    });
            });
        http_.start();
    }

    // The same package under either kind of name.
    QString url(const char* name = "pkg.zip") const {
        return QString::fromStdString(http_.base() + "/r/" + name);
    }
    // An empty ETag or Last-Modified is never sent as a header.
    void set(std::string body, std::string etag, std::string lastModified) {
        std::lock_guard lock(mutex_);
        body_ = std::move(body);
        etag_ = std::move(etag);
        lastModified_ = std::move(lastModified);
    }
    void answer(Answer a) {
        std::lock_guard lock(mutex_);
        answer_ = a;
    }
    void dropAfter(size_t bytes) {
        std::lock_guard lock(mutex_);
        dropAt_ = bytes;
    }
    // Per request: the Range and If-Range it carried, the body bytes sent.
    std::vector<std::string> ranges() {
        std::lock_guard lock(mutex_);
        return ranges_;
    }
    std::vector<std::string> ifRanges() {
        std::lock_guard lock(mutex_);
        return ifRanges_;
    }
    std::vector<size_t> sent() {
        std::lock_guard lock(mutex_);
        return sent_;
    }

private:
    std::mutex mutex_;
    std::string body_, etag_, lastModified_;
    Answer answer_ = Answer::Range;
    std::optional<size_t> dropAt_;
    std::vector<std::string> ranges_, ifRanges_;
    std::vector<size_t> sent_;
    // Declared last, so it is destroyed before the mutex and the vectors its handler uses.
    LocalHttpServer http_;
};

}  // namespace runner_test
