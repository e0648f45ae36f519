#pragma once

// The maker's web server on 127.0.0.1 for the list load's tests, window or not.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/LocalHttpServer.h"

namespace qorvel::test {

// The catalogue and the version list on 127.0.0.1, each with its status and an optional
// delay, or held back until the test releases it; counts the requests and the answers and
// records the download counter's hits.
class WebStandIn {
public:
    struct Document {
        std::string body;
        int status = 200;
        std::chrono::milliseconds delay{0};
        // No answer until release() (or the end of the stand-in), so that only a client that
        // gives up by itself ends the request; bounded, so that a client that waits on does
        // not hang the test for ever.
        bool held = false;
    };

    WebStandIn() {
        auto serve = [this](Document WebStandIn::*which, std::atomic<int>& count) {
            return [this, which, &count](const httplib::Request&, httplib::Response& res) {
                ++count;
                Document doc;
                {
                    std::lock_guard lock(mutex_);
                    doc = this->*which;
                }
                const auto until = std::chrono::steady_clock::now() + doc.delay;
                while (std::chrono::steady_clock::now() < until && !http_.stopping())
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                if (doc.held) {
                    std::unique_lock lock(mutex_);
                    released_.wait_for(lock, HeldAtMost, [this] { return releasedFlag_; });
                }
                ++answers;
                res.status = doc.status;
                res.set_content(doc.body, "text/plain");
            };
        };
        auto& server = http_.server();
        server.Get("/musteri/webtarsainterface/installerprg_8.php",
                   serve(&WebStandIn::catalogue_, catalogueRequests));
        server.Get("/musteri/webtarsainterface/versiyonkontrol.php",
                   serve(&WebStandIn::versions_, versionRequests));
        server.Get("/programlar/downsay.php",
                   [this](const httplib::Request& req, httplib::Response& res) {
                       std::lock_guard lock(mutex_);
                       counterHits.push_back(req.get_param_value("say"));
                       res.set_content("1", "text/plain");
                   });
        http_.start();
    }
    ~WebStandIn() { release(); }  // before the server waits for its routes
    WebStandIn(const WebStandIn&) = delete;
    WebStandIn& operator=(const WebStandIn&) = delete;

    std::string base() const { return http_.base(); }
    void setCatalogue(Document doc) {
        std::lock_guard lock(mutex_);
        catalogue_ = std::move(doc);
    }
    void setVersions(Document doc) {
        std::lock_guard lock(mutex_);
        versions_ = std::move(doc);
    }
    void set(Document catalogue, Document versions) {
        setCatalogue(std::move(catalogue));
        setVersions(std::move(versions));
    }
    int requests() const { return catalogueRequests + versionRequests; }
    // Lets every held answer go.
    void release() {
        {
            std::lock_guard lock(mutex_);
            releasedFlag_ = true;
        }
        released_.notify_all();
    }
    static constexpr std::chrono::seconds HeldAtMost{20};

    std::atomic<int> catalogueRequests{0}, versionRequests{0};
    std::atomic<int> answers{0};  // of the two documents, sent
    // The download counter's product codes; read once the window is idle.
    std::vector<std::string> counterHits;

private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool releasedFlag_ = false;
    Document catalogue_, versions_;
    LocalHttpServer http_;
};

// Catalogue lines as the server sends them: joined by "<br>".
inline std::string CatalogueBody(const std::vector<std::string>& lines) {
    std::string body;
    for (const std::string& line : lines)
        body += line + "<br>";
    return body;
}

inline std::string CatalogueLine(const std::string& name, const std::string& code,
                                 const std::string& folder, const std::string& nameEn = "") {
    return "PROGRAM=" + name + ",PROGRAM_EN=" + (nameEn.empty() ? name + " EN" : nameEn) +
           ",KODU=" + code + ",SETUP=" + code + "setup.exe,DIZIN=" + folder +
           ",REGISTRYKEY=ZENTORA " + code + "_is1,KPSETUPVAR=1";
}

}  // namespace qorvel::test
