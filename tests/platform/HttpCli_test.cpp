/*
 * Drives THttpCli against a cpp-httplib server on loopback, in plain http or https. Each route of
 * LocalServer provokes one behaviour: a large document, error statuses, redirection chains, a body
 * with no length, dropped connections, slow and paced bodies, echoed request headers, and range
 * headers. Recorder hooks the client's On callbacks to count events and log their order. runGet
 * calls Get, catches EHttpCliError and keeps what it carried. Each test then reads the client's
 * own fields after Get returns, such as StatusCode, Failure, RcvdCount, ContentLength and State.
 * Some tests run Get inside QCoreApplication::exec to see what ending the application does.
 */
#include "platform/HttpCli.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <unistd.h>
#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "support/LocalHttpServer.h"
#include "support/TempDir.h"
#include "support/qt/Wait.h"

namespace {

using namespace std::chrono_literals;
using qorvel::test::Watchdog;

// Gives a fixed, comparable body. The i / 251 term shifts the 26-letter cycle every 251 bytes. For
// example, i = 0 gives 'a' and i = 1 gives 'h'. At i = 251 the value is (1757 + 1) % 26 = 16,
// giving 'q', not the 'p' the plain cycle would give. Each call with the same size returns the
// same string.
std::string pattern(size_t size) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        s[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    }
    return s;
}

// 300000 bytes, large enough that it arrives in more than one data block.
const std::string BigDoc = pattern(300 * 1000);
// At 1000 bytes every 10 ms, /slow would need about 10000 blocks and 100 s. So each test that uses
// it must end it by aborting.
constexpr size_t SlowLength = 10 * 1000 * 1000;
// 20 blocks at 20 ms take about 400 ms in all, longer than the 300 ms silence limit used below,
// though no single gap is longer than about 20 ms.
constexpr size_t PacedLength = 20 * 1000;

// The test documents on a local server. Works for http and https.
class LocalServer {
public:
    // The optional server lets the https tests pass an httplib::SSLServer; a null one leaves the
    // choice to LocalHttpServer. All routes are registered before start().
    explicit LocalServer(std::unique_ptr<httplib::Server> server = nullptr)
        : http_(std::move(server)) {
        auto& s = http_.server();
        s.Get("/doc", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(BigDoc, "application/octet-stream");
        });
        s.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("yok", "text/plain");
        });
        s.Get("/broken", [](const httplib::Request&, httplib::Response& res) {
            res.status = 500;
            res.set_content("hata", "text/plain");
        });
        s.Get("/auth", [](const httplib::Request&, httplib::Response& res) {
            res.status = 401;
            res.set_content("login", "text/plain");
        });
        // /hop/N redirects N times before the document; each redirection carries a body of
        // its own that must not reach the caller's stream.
        s.Get(R"(/hop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            // matches[1] holds the digits. /hop/5 redirects to /hop/4 and so on down to /hop/0,
            // which sends the 12-byte "end of chain" body.
            const int n = std::stoi(req.matches[1]);
            if (n == 0) {
                res.set_content("end of chain", "text/plain");
                return;
            }
            res.status = 302;
            res.set_header("Location", "/hop/" + std::to_string(n - 1));
            res.set_content("moved", "text/plain");
        });
        // No length is announced, so the body ends when the provider calls done. Offsets 0, 10000
        // and 20000 each write a 10000-byte block; at 30000 it stops.
        s.Get("/nolength", [](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
                if (offset >= 30000) {
                    sink.done();
                    return true;
                }
                const std::string block = pattern(10000);
                return sink.write(block.data(), block.size());
            });
        });
        s.Get("/cut-length", [](const httplib::Request&, httplib::Response& res) {
            // Announces 200000 bytes but fails once 100000 have been written (two 50000-byte
            // blocks). The connection then drops with half the announced length missing.
            res.set_content_provider(200000, "application/octet-stream",
                                     [](size_t offset, size_t, httplib::DataSink& sink) {
                                         if (offset >= 100000) {
                                             return false;  // drop the connection
                                         }
                                         const std::string block = pattern(50000);
                                         return sink.write(block.data(), block.size());
                                     });
        });
        s.Get("/cut-chunked", [](const httplib::Request&, httplib::Response& res) {
            // Chunked form of the same drop: after two 10000-byte blocks the provider fails, so no
            // closing chunk is sent.
            res.set_chunked_content_provider("text/plain",
                                             [](size_t offset, httplib::DataSink& sink) {
                                                 if (offset >= 20000) {
                                                     return false;
                                                 }
                                                 const std::string block = pattern(10000);
                                                 return sink.write(block.data(), block.size());
                                             });
        });
        // 1000 bytes every 10 ms of a long body: only an abort ends it early.
        s.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(SlowLength, "application/octet-stream",
                                     [this](size_t, size_t, httplib::DataSink& sink) {
                                         // Checking stopping lets a server shutdown end the
                                         // provider at once, instead of waiting out the remaining
                                         // blocks.
                                         if (http_.stopping()) {
                                             return false;
                                         }
                                         std::this_thread::sleep_for(10ms);
                                         const std::string block(1000, 'x');
                                         return sink.write(block.data(), block.size());
                                     });
        });
        // 20 blocks of 1000 bytes, 20 ms apart: something can happen while it runs.
        s.Get("/paced", [](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(PacedLength, "application/octet-stream",
                                     [](size_t, size_t, httplib::DataSink& sink) {
                                         std::this_thread::sleep_for(20ms);
                                         const std::string block(1000, 'p');
                                         return sink.write(block.data(), block.size());
                                     });
        });
        s.Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
            // The body joins the request's HTTP version, User-Agent and Accept with "|", so one
            // string shows all three.
            res.set_content(req.version + "|" + req.get_header_value("User-Agent") + "|" +
                                req.get_header_value("Accept"),
                            "text/plain");
        });
        // Tells in its headers which range was asked for; the redirection to it has an ETag
        // of its own that must not pass for the document's.
        s.Get("/ranged", [](const httplib::Request& req, httplib::Response& res) {
            qorvel::test::takeOverRanges(req);
            res.set_header("ETag", "\"v1\"");
            res.set_header("X-Got-Range", req.get_header_value("Range"));
            res.set_header("X-Got-If-Range", req.get_header_value("If-Range"));
            res.set_content("ok", "text/plain");
        });
        s.Get("/to-file", [](const httplib::Request&, httplib::Response& res) {
            res.status = 302;
            res.set_header("Location", "file:///etc/hostname");
        });
        // The redirection carries ETag "hop". The client must report "v1" from /ranged, the final
        // response.
        s.Get("/to-ranged", [](const httplib::Request& req, httplib::Response& res) {
            qorvel::test::takeOverRanges(req);
            res.status = 302;
            res.set_header("ETag", "\"hop\"");
            res.set_header("Location", "/ranged");
        });
        http_.start();
    }
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    QString url(const QString& path, const QString& scheme = "http") const {
        return QStringLiteral("%1://127.0.0.1:%2%3").arg(scheme).arg(http_.port()).arg(path);
    }

private:
    qorvel::test::LocalHttpServer http_;
};

// Counts the client's events and checks their order as they come.
struct Recorder {
    int begins = 0, blocks = 0, ends = 0, locations = 0;
    qint64 blockBytes = 0;
    QStringList locationsSeen;
    QString order;  // one letter per event: L(ocation) B(egin) D(ata) E(nd)
    // -2 means OnDocBegin never ran, since -1 is the client's value for an unknown length.
    qint64 lengthAtBegin = -2;

    // The handlers capture this, so the Recorder must outlive every Get it watches. Attaching a
    // new Recorder replaces the earlier handlers.
    void attach(THttpCli& cli) {
        cli.OnLocationChange = [this](THttpCli* s) {
            ++locations;
            locationsSeen << s->Location;
            order += 'L';
        };
        cli.OnDocBegin = [this](THttpCli* s) {
            ++begins;
            lengthAtBegin = s->ContentLength;
            EXPECT_EQ(s->RcvdCount, 0);
            EXPECT_EQ(s->State(), THttpState::WaitingBody);
            order += 'B';
        };
        cli.OnDocData = [this](THttpCli* s, const char*, qint64 len) {
            ++blocks;
            blockBytes += len;
            // RcvdCount already includes the current block when OnDocData runs, so it equals the
            // running sum.
            EXPECT_EQ(s->RcvdCount, blockBytes);
            // A run of data blocks adds a single 'D', so the order string does not depend on how
            // the body was split.
            if (!order.endsWith('D')) {
                order += 'D';
            }
        };
        cli.OnDocEnd = [this](THttpCli*) {
            ++ends;
            order += 'E';
        };
    }
};

// Runs Get the way every caller does: errors caught, outcome read from the client.
struct Outcome {
    bool raised = false;
    int raisedStatus = -1;
    QString message;
};
// The raised status comes from the exception itself, so a test can check that it agrees with the
// client's StatusCode.
Outcome runGet(THttpCli& cli) {
    Outcome out;
    try {
        cli.Get();
    } catch (const EHttpCliError& e) {
        out.raised = true;
        out.raisedStatus = e.StatusCode;
        out.message = QString::fromUtf8(e.what());
    }
    return out;
}

class HttpCliTest : public ::testing::Test {
protected:
    LocalServer server;
};

struct GetCase {
    const char* name;
    const char* path;  // on the test server, or a whole "http:" address; nullptr: a port where
                       // nobody listens
    int status;
    bool raises;
    std::optional<std::string> body;
    qint64 contentLength;  // -2: not checked
    int locations;
    int ends;
    THttpFailure failure;
};
// gtest calls this to print a parameter; printing the name keeps failure output short.
void PrintTo(const GetCase& c, std::ostream* os) {
    *os << c.name;
}

class HttpCliGetTest : public HttpCliTest, public ::testing::WithParamInterface<GetCase> {};

TEST_P(HttpCliGetTest, StatusBodyAndEvents) {
    const GetCase& c = GetParam();
    THttpCli cli;
    Recorder rec;
    rec.attach(cli);
    QBuffer body;
    body.open(QIODevice::WriteOnly);
    // Three address forms. A whole "http:" address is used as is. A path goes on the test server.
    // nullptr means a loopback port where nothing listens.
    const QString address =
        c.path != nullptr && std::string_view(c.path).starts_with("http:")
            ? QString::fromLatin1(c.path)
        : c.path != nullptr
            ? server.url(c.path)
            : QStringLiteral("http://127.0.0.1:%1/doc").arg(qorvel::test::closedLoopbackPort());
    cli.URL = address;
    cli.RcvdStream = &body;
    // 12345 is sent by no route. Any row still seeing it shows Get left the old value in place.
    cli.StatusCode = 12345;  // must be reset by Get

    const Outcome out = runGet(cli);

    EXPECT_EQ(cli.StatusCode, c.status) << cli.ReasonPhrase.toStdString();
    EXPECT_EQ(out.raised, c.raises) << out.message.toStdString();
    if (out.raised) {
        EXPECT_EQ(out.raisedStatus, c.status);
    }
    if (c.body) {
        EXPECT_EQ(body.data().toStdString(), *c.body);
    }
    if (c.contentLength != -2) {
        EXPECT_EQ(cli.ContentLength, c.contentLength);
        EXPECT_EQ(rec.lengthAtBegin, c.contentLength);
    }
    // Redirections never change URL; the address that was followed is reported in Location.
    EXPECT_EQ(cli.URL, address);
    EXPECT_EQ(rec.locations, c.locations);
    EXPECT_EQ(rec.ends, c.ends);
    // Whatever the row, there is at most one begin. The recorded bytes, RcvdCount and the buffer
    // size agree, and the client is back in Ready.
    EXPECT_LE(rec.begins, 1);
    EXPECT_EQ(rec.blockBytes, cli.RcvdCount);
    EXPECT_EQ(cli.RcvdCount, body.size());
    EXPECT_EQ(cli.State(), THttpState::Ready);
    EXPECT_EQ(cli.Failure, c.failure);
}

// Fields are name, path, status, raises, body, content length, location events, end events and
// failure. 404 and 500 raise but keep their status and body; 401 does not raise. /hop/5 gives five
// location events, but /hop/6 fails after five with status 0 and no end, so five is the most
// followed. The lengths 3, 4 and 5 are "yok", "hata" and "login". A dropped body gives status 0
// and no end, while ContentLength still shows what was announced.
INSTANTIATE_TEST_SUITE_P(
    Cases, HttpCliGetTest,
    ::testing::Values(
        GetCase{"ok", "/doc", 200, false, BigDoc, 300000, 0, 1, THttpFailure::None},
        GetCase{"not_found_raises_keeps_status", "/missing", 404, true, "yok", 3, 0, 1,
                THttpFailure::None},
        GetCase{"server_error_raises_keeps_status", "/broken", 500, true, "hata", 4, 0, 1,
                THttpFailure::None},
        GetCase{"unauthorized_does_not_raise", "/auth", 401, false, "login", 5, 0, 1,
                THttpFailure::None},
        GetCase{"five_redirections_followed", "/hop/5", 200, false, "end of chain", 12, 5, 1,
                THttpFailure::None},
        GetCase{"six_redirections_fail", "/hop/6", 0, true, "", -2, 5, 0,
                THttpFailure::Redirections},
        GetCase{"no_content_length", "/nolength", 200, false,
                pattern(10000) + pattern(10000) + pattern(10000), -1, 0, 1, THttpFailure::None},
        GetCase{"dropped_after_announced_length_not_200", "/cut-length", 0, true, std::nullopt,
                200000, 0, 0, THttpFailure::ClosedEarly},
        GetCase{"dropped_without_length_not_200", "/cut-chunked", 0, true, std::nullopt, -1, 0, 0,
                THttpFailure::ClosedEarly},
        GetCase{"connection_refused", nullptr, 0, true, "", -2, 0, 0, THttpFailure::Refused},
        // Only http and https are followed: a server never hands over a local file.
        GetCase{"redirect_to_a_local_file_refused", "/to-file", 0, true, "", -2, 0, 0,
                THttpFailure::BadAddress},
        GetCase{"port_out_of_range_is_a_bad_address", "http://127.0.0.1:99999/doc", 0, true, "", -2,
                0, 0, THttpFailure::BadAddress}),
    [](const ::testing::TestParamInfo<GetCase>& p) { return std::string(p.param.name); });

// The echo shows that the request line says HTTP/1.0 and carries the two fixed strings, which are
// also checked literally.
TEST_F(HttpCliTest, SendsHttp10WithFixedAgentAndAccept) {
    THttpCli cli;
    QBuffer body;
    body.open(QIODevice::WriteOnly);
    cli.URL = server.url("/echo");
    cli.RcvdStream = &body;
    runGet(cli);
    ASSERT_EQ(cli.StatusCode, 200);
    EXPECT_EQ(body.data().toStdString(),
              std::string("HTTP/1.0|") + THttpCli::Agent + "|" + THttpCli::Accept);
    EXPECT_STREQ(THttpCli::Agent, "Mozilla/4.0 (compatible; ICS)");
    EXPECT_STREQ(THttpCli::Accept, "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*");
}

// Extra request lines go out, also after a redirection, and only for the request they were
// set for; the headers read back are the final response's.
TEST_F(HttpCliTest, RequestHeadersGoAlongAndFinalResponseHeadersCanBeRead) {
    THttpCli cli;
    cli.URL = server.url("/to-ranged");
    cli.RequestHeaders = {"Range: bytes=5-", "If-Range: \"v1\""};
    runGet(cli);
    ASSERT_EQ(cli.StatusCode, 200);
    // Header names are matched without regard to case. The ETag read back is "v1", not the
    // redirection's "hop". A header the response lacks reads as empty.
    EXPECT_EQ(cli.ResponseHeader("etag"), "\"v1\"");
    EXPECT_EQ(cli.ResponseHeader("X-Got-Range"), "bytes=5-");
    EXPECT_EQ(cli.ResponseHeader("x-got-if-range"), "\"v1\"");
    EXPECT_TRUE(cli.ResponseHeader("Last-Modified").isEmpty());

    // Cleared lines are not sent again, so the next request carries no Range.
    cli.RequestHeaders.clear();
    runGet(cli);
    EXPECT_TRUE(cli.ResponseHeader("X-Got-Range").isEmpty());

    // A line end inside a line would add a header of its own: nothing is sent.
    cli.RequestHeaders = {"Range: bytes=5-\r\nX-Evil: 1"};
    // The line end makes Get throw before anything is sent, and the client still returns to Ready.
    EXPECT_THROW(cli.Get(), EHttpCliError);
    EXPECT_EQ(cli.State(), THttpState::Ready);
}

TEST_F(HttpCliTest, EventsComeInOrderAndOnlyTheFinalBodyIsKept) {
    THttpCli cli;
    Recorder rec;
    rec.attach(cli);
    QBuffer body;
    body.open(QIODevice::WriteOnly);
    cli.URL = server.url("/hop/2");
    cli.RcvdStream = &body;
    runGet(cli);
    // Two redirections give "LL". Only the final body gets a begin, data and end. The
    // redirections' "moved" bodies never reach the buffer.
    EXPECT_EQ(rec.order, "LLBDE");
    EXPECT_EQ(rec.locationsSeen, QStringList({server.url("/hop/1"), server.url("/hop/0")}));
    EXPECT_EQ(cli.Location, server.url("/hop/0"));
    EXPECT_EQ(body.data(), "end of chain");

    // The next request starts from scratch.
    Recorder again;
    again.attach(cli);
    QBuffer second;
    second.open(QIODevice::WriteOnly);
    cli.URL = server.url("/doc");
    cli.RcvdStream = &second;
    runGet(cli);
    EXPECT_EQ(again.order, "BDE");
    EXPECT_EQ(again.begins, 1);
    EXPECT_GE(again.blocks, 2);  // 300 kB does not come as one block
    EXPECT_EQ(second.size(), static_cast<qint64>(BigDoc.size()));
    // Location is empty after a request with no redirection, so it does not keep the previous
    // request's value.
    EXPECT_TRUE(cli.Location.isEmpty());
}

// With no RcvdStream the body is dropped, but all 300000 bytes are still counted.
TEST_F(HttpCliTest, NoStreamDiscardsTheBodyButCounts) {
    THttpCli cli;
    cli.URL = server.url("/doc");
    EXPECT_FALSE(runGet(cli).raised);
    EXPECT_EQ(cli.StatusCode, 200);
    EXPECT_EQ(cli.RcvdCount, static_cast<qint64>(BigDoc.size()));
}

// A body limit stops the transfer where it is passed: the stream never holds more than the
// limit, an announced length past it is refused before any byte, and the failure says why.
TEST_F(HttpCliTest, BodyLimitStopsTheTransfer) {
    const struct {
        const char* path;
        qint64 limit;
        bool tooLarge;
        qint64 stored;  // -1: at most the limit
    } cases[] = {
        {"/doc", 299999, true, 0},  // announced length
        {"/doc", 300000, false, 300000},
        {"/nolength", 25000, true, -1},
        {"/nolength", 30000, false, 30000},
        {"/hop/1", 12, false, 12},  // the redirection's own body does not count
        {"/doc", -1, false, 300000},
    };
    THttpCli cli;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.limit));
        QBuffer body;
        body.open(QIODevice::WriteOnly);
        cli.URL = server.url(c.path);
        cli.RcvdStream = &body;
        cli.MaxBodySize = c.limit;
        const Outcome out = runGet(cli);
        EXPECT_EQ(out.raised, c.tooLarge);
        EXPECT_EQ(cli.BodyTooLarge, c.tooLarge);
        if (c.tooLarge) {
            EXPECT_EQ(out.message, QString("larger than %1 bytes").arg(c.limit));
            EXPECT_EQ(cli.StatusCode, 0);
        }
        if (c.stored >= 0)
            EXPECT_EQ(body.size(), c.stored);
        else
            EXPECT_LE(body.size(), c.limit);
    }
    // 16 * 1024 * 1024 is 16777216 bytes.
    EXPECT_EQ(THttpCli::DocumentSizeLimit, 16 * 1024 * 1024);
}

TEST_F(HttpCliTest, StreamThatRefusesDataFailsTheRequest) {
    // Stands for a full disk: the body cannot be stored, so the request is not a success.
    THttpCli cli;
    // A QBuffer opened read-only refuses writes. The failed write resets StatusCode to 0 and is
    // named in ReasonPhrase.
    QBuffer readOnly;
    readOnly.open(QIODevice::ReadOnly);
    cli.URL = server.url("/doc");
    cli.RcvdStream = &readOnly;
    const Outcome out = runGet(cli);
    EXPECT_TRUE(out.raised);
    EXPECT_EQ(cli.StatusCode, 0);
    EXPECT_TRUE(cli.ReasonPhrase.contains("write")) << cli.ReasonPhrase.toStdString();
}

// A repeating timer runs during Get; after a few ticks it cancels the way the cancel
// buttons do.
TEST_F(HttpCliTest, TimerFiresDuringGetAndAbortsSlowBody) {
    THttpCli cli;
    Recorder rec;
    rec.attach(cli);
    QBuffer body;
    body.open(QIODevice::WriteOnly);
    cli.URL = server.url("/slow");
    cli.RcvdStream = &body;
    int ticks = 0;
    THttpState stateSeen = THttpState::Ready;
    QTimer timer;
    timer.setInterval(5);
    // The 5 ms timer ticks because Get pumps events while it waits. The abort waits for ten ticks
    // and some data, so it lands in WaitingBody.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        if (ticks >= 10 && cli.RcvdCount > 0 && cli.State() != THttpState::Ready) {
            stateSeen = cli.State();
            cli.Tag = 1;
            cli.Abort();
        }
    });
    timer.start();
    const Outcome out = runGet(cli);
    timer.stop();

    EXPECT_GE(ticks, 10);
    EXPECT_EQ(stateSeen, THttpState::WaitingBody);
    // An abort reports 404 with "Connection aborted on request". Tag, set before Abort, survives
    // it. No end event follows, and ContentLength still holds the announced 10000000.
    EXPECT_EQ(cli.StatusCode, 404);
    EXPECT_EQ(cli.ReasonPhrase, "Connection aborted on request");
    EXPECT_TRUE(out.raised);
    EXPECT_EQ(cli.Tag, 1);
    EXPECT_EQ(rec.begins, 1);
    EXPECT_EQ(rec.ends, 0);
    EXPECT_GT(cli.RcvdCount, 0);
    EXPECT_LT(cli.RcvdCount, static_cast<qint64>(SlowLength));
    EXPECT_EQ(cli.ContentLength, static_cast<qint64>(SlowLength));
    EXPECT_EQ(cli.State(), THttpState::Ready);

    // Abort outside a request does nothing, and the client can be used again.
    cli.Abort();
    Recorder after;
    after.attach(cli);
    cli.URL = server.url("/auth");
    EXPECT_FALSE(runGet(cli).raised);
    EXPECT_EQ(cli.StatusCode, 401);
    EXPECT_EQ(after.order, "BDE");
}

TEST_F(HttpCliTest, AbortFromDataHandlerAndNestedGetRefused) {
    THttpCli cli;
    cli.URL = server.url("/slow");
    bool nestedRefused = false;
    // Inside a running request, a second Get throws without touching the client's fields. Abort
    // from the handler then ends the outer Get.
    cli.OnDocData = [&](THttpCli* s, const char*, qint64) {
        try {
            s->Get();
        } catch (const EHttpCliError&) {
            nestedRefused = true;
        }
        s->Abort();
    };
    int ends = 0;
    cli.OnDocEnd = [&](THttpCli*) { ++ends; };
    EXPECT_TRUE(runGet(cli).raised);
    EXPECT_TRUE(nestedRefused);
    EXPECT_EQ(cli.StatusCode, 404);
    EXPECT_EQ(cli.ReasonPhrase, "Connection aborted on request");
    EXPECT_EQ(ends, 0);
    EXPECT_EQ(cli.URL, server.url("/slow"));  // the nested call changed nothing
}

TEST_F(HttpCliTest, HandlerExceptionEndsRequestAndComesOut) {
    THttpCli cli;
    cli.URL = server.url("/slow");
    // An exception from a handler leaves Get as is, not wrapped in EHttpCliError, with status 0
    // and the client back in Ready.
    cli.OnDocBegin = [](THttpCli*) { throw std::logic_error("handler failed"); };
    EXPECT_THROW(cli.Get(), std::logic_error);
    EXPECT_EQ(cli.StatusCode, 0);
    EXPECT_EQ(cli.State(), THttpState::Ready);
}

// The silence limit counts the time since anything last came, not the whole request: a server
// that never answers fails, a slow one that keeps sending is waited for.
TEST_F(HttpCliTest, SilenceLimitEndsOnlyASilentRequest) {
    // Gives a loopback port that accepts but never answers, for the never_answers row.
    qorvel::test::LoopbackSocket silent(true);
    const struct {
        const char* name;
        QString url;
        int limitMs;
        int status;
        THttpFailure failure;
    } cases[] = {
        {"never_answers", QStringLiteral("http://127.0.0.1:%1/doc").arg(silent.port()), 300, 0,
         THttpFailure::Silence},
        {"paced_longer_than_the_limit", server.url("/paced"), 300, 200, THttpFailure::None},
        {"no_limit", server.url("/paced"), 0, 200, THttpFailure::None},
    };
    THttpCli cli;
    // 60000 ms is the default.
    EXPECT_EQ(cli.SilenceLimitMs, 60000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cli.URL = c.url;
        cli.SilenceLimitMs = c.limitMs;
        // The test's own bound: a limit that never fires fails the row instead of hanging.
        QTimer bound;
        bound.setSingleShot(true);
        QObject::connect(&bound, &QTimer::timeout, &cli, [&cli] { cli.Abort(); });
        // 20000 ms is far above the 300 ms limit and the roughly 400 ms of /paced. If the bound
        // fires, the abort's 404 fails the row.
        bound.start(20000);
        const Outcome out = runGet(cli);
        EXPECT_EQ(cli.StatusCode, c.status) << cli.ReasonPhrase.toStdString();
        EXPECT_EQ(out.raised, c.status != 200);
        EXPECT_EQ(cli.Failure, c.failure);
        if (c.failure == THttpFailure::Silence)
            EXPECT_EQ(cli.ReasonPhrase, "nothing received for 300 ms");
        else
            EXPECT_EQ(cli.RcvdCount, static_cast<qint64>(PacedLength));
    }
}

// The speed floor fails a transfer that keeps sending too little for a whole window, which the
// silence limit never sees; a floor the transfer stays above lets it complete.
TEST_F(HttpCliTest, SpeedFloorEndsATransferThatDrips) {
    const struct {
        const char* name;
        int minSpeed;
        int windowMs;
        THttpFailure failure;
    } cases[] = {
        {"below_the_floor", 10 * 1000 * 1000, 100, THttpFailure::TooSlow},
        {"above_the_floor", 100, 1000, THttpFailure::None},
        {"no_floor", 0, 100, THttpFailure::None},
    };
    THttpCli cli;
    EXPECT_EQ(cli.MinSpeed, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cli.URL = server.url("/paced");
        cli.MinSpeed = c.minSpeed;
        cli.MinSpeedWindowMs = c.windowMs;
        const Outcome out = runGet(cli);
        EXPECT_EQ(cli.Failure, c.failure) << cli.ReasonPhrase.toStdString();
        EXPECT_EQ(out.raised, c.failure != THttpFailure::None);
        if (c.failure == THttpFailure::TooSlow) {
            EXPECT_EQ(cli.StatusCode, 0);
            // The failing row stops before the 20000 bytes arrive, with status reset to 0.
            EXPECT_LT(cli.RcvdCount, static_cast<qint64>(PacedLength));
        } else {
            EXPECT_EQ(cli.RcvdCount, static_cast<qint64>(PacedLength));
        }
    }
}

// The owner of the client (a window) is destroyed by a handler while Get waits; the stream
// it owned goes with it. Run under ASan or valgrind to see that nothing freed is touched.
struct DestroyCase {
    const char* name;
    bool fromDataHandler;  // else from a timer while Get pumps events
};
void PrintTo(const DestroyCase& c, std::ostream* os) {
    *os << c.name;
}

class HttpCliDestroyTest : public HttpCliTest, public ::testing::WithParamInterface<DestroyCase> {};

TEST_P(HttpCliDestroyTest, OwnerDestroyedDuringGet) {
    // owner is the Qt parent of both the client and the stream, so deleting owner destroys both in
    // the middle of Get. The QPointer turns null once the client is gone.
    auto* owner = new QObject;
    auto* cli = new THttpCli(owner);
    auto* stream = new QBuffer(owner);
    stream->open(QIODevice::WriteOnly);
    QPointer<THttpCli> watch(cli);
    cli->URL = server.url("/slow");
    cli->RcvdStream = stream;
    QTimer timer;
    if (GetParam().fromDataHandler) {
        // Here the client is destroyed from inside its own data callback.
        cli->OnDocData = [owner](THttpCli*, const char*, qint64) { delete owner; };
    } else {
        timer.setInterval(5);
        // owner is captured by reference and set to null after the delete, so it is deleted once.
        // The QPointer check skips ticks after the client is gone.
        QObject::connect(&timer, &QTimer::timeout, [&owner, &watch] {
            if (watch && watch->RcvdCount > 0) {
                delete owner;
                owner = nullptr;
            }
        });
        timer.start();
    }
    bool raised = false;
    try {
        cli->Get();
    } catch (const EHttpCliError&) {
        raised = true;
    }
    // Get still ends with EHttpCliError after the client that ran it is gone.
    EXPECT_TRUE(raised);
    EXPECT_TRUE(watch.isNull());
}

INSTANTIATE_TEST_SUITE_P(Cases, HttpCliDestroyTest,
                         ::testing::Values(DestroyCase{"from_timer", false},
                                           DestroyCase{"from_data_handler", true}),
                         [](const ::testing::TestParamInfo<DestroyCase>& p) {
                             return std::string(p.param.name);
                         });

// The application is asked to end while Get waits: the request is aborted (a quit that a
// window refuses is the window tests' case).
struct EndCase {
    const char* name;
    // Plain function pointer, so the captureless lambdas in the table convert to it.
    void (*end)();
};
void PrintTo(const EndCase& c, std::ostream* os) {
    *os << c.name;
}

class HttpCliEndTest : public HttpCliTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(HttpCliEndTest, RequestAbortedWhenTheApplicationEnds) {
    const EndCase& c = GetParam();
    THttpCli cli;
    cli.URL = server.url("/paced");
    Outcome out;
    bool ran = false;
    // Get runs inside exec. The nested timer ends the application after 100 ms, and exit(0)
    // afterwards stops exec once Get returns.
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(100, c.end);
        out = runGet(cli);
        ran = true;
        QCoreApplication::exit(0);
    });
    Watchdog watchdog(10000, "the request did not end");
    QCoreApplication::exec();
    EXPECT_TRUE(ran);
    // Ending the application aborts the request the same way Abort does: 404, the same reason, and
    // fewer than the 20000 bytes.
    EXPECT_EQ(cli.StatusCode, 404) << cli.ReasonPhrase.toStdString();
    EXPECT_TRUE(out.raised);
    EXPECT_EQ(cli.ReasonPhrase, "Connection aborted on request");
    EXPECT_LT(cli.RcvdCount, static_cast<qint64>(PacedLength));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HttpCliEndTest,
    ::testing::Values(EndCase{"quit", [] { QCoreApplication::quit(); }},
                      EndCase{"exit_with_code", [] { QCoreApplication::exit(2); }}),
    [](const ::testing::TestParamInfo<EndCase>& p) { return std::string(p.param.name); });

// https with a certificate made for this run by the openssl tool.
class HttpsTest : public ::testing::Test {
protected:
    // The CA file is a static shared by all clients. It is cleared for each test and restored in
    // TearDown, so one row's trusted file never reaches another.
    void SetUp() override {
        oldCa_ = THttpCli::CaFile();
        THttpCli::SetCaFile(QString());
    }
    void TearDown() override { THttpCli::SetCaFile(oldCa_); }

    // Makes a self-signed certificate for the given subjectAltName in dir; false when the
    // openssl tool is missing.
    static bool makeCertificate(const std::filesystem::path& dir, const std::string& altName) {
        // Writes key.pem, an unencrypted key, and cert.pem, valid for two days, into dir.
        // subjectAltName decides which host the certificate matches. Output is discarded; only the
        // exit status is used.
        const std::string cmd =
            "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "
            "/CN=qorvel-test -addext subjectAltName=" +
            altName + " -keyout '" + (dir / "key.pem").string() + "' -out '" +
            (dir / "cert.pem").string() + "' >/dev/null 2>&1";
        return std::system(cmd.c_str()) == 0;
    }

    QString oldCa_;
};

struct HttpsCase {
    const char* name;
    const char* altName;
    bool trustCertificate;
    int status;
    // Where the trusted file lies, below the test's folder; "" is where it was made.
    const char* caFile = "";
    // True leaves the CA path set to a file that is never copied there.
    bool caMissing = false;
};
void PrintTo(const HttpsCase& c, std::ostream* os) {
    *os << c.name;
}

class HttpsCaseTest : public HttpsTest, public ::testing::WithParamInterface<HttpsCase> {};

TEST_P(HttpsCaseTest, CertificateAndHostAreVerified) {
    const HttpsCase& c = GetParam();
    qorvel::test::TempDir dir;
    if (!makeCertificate(dir.path(), c.altName)) {
        GTEST_SKIP() << "the openssl command-line tool is needed to make a test certificate";
    }
    const std::string cert = (dir / "cert.pem").string();
    const std::string key = (dir / "key.pem").string();
    auto ssl = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
    ASSERT_TRUE(ssl->is_valid());
    LocalServer server(std::move(ssl));
    // Trust points the CA file at the certificate itself, or at a copy under caFile. Rows without
    // trust leave the CA file empty.
    if (c.trustCertificate) {
        std::filesystem::path ca = cert;
        if (*c.caFile != '\0') {
            ca = dir.path() / c.caFile;
            if (!c.caMissing) {
                std::filesystem::create_directories(ca.parent_path());
                std::filesystem::copy_file(cert, ca);
            }
        }
        THttpCli::SetCaFile(QString::fromStdString(ca.string()));
    }
    THttpCli cli;
    QBuffer body;
    body.open(QIODevice::WriteOnly);
    // /hop/1 also makes the client follow one redirection over the same https server.
    cli.URL = server.url("/hop/1", "https");
    cli.RcvdStream = &body;
    const Outcome out = runGet(cli);
    EXPECT_EQ(cli.StatusCode, c.status) << cli.ReasonPhrase.toStdString();
    EXPECT_EQ(out.raised, c.status != 200);
    // A refused handshake leaves the buffer empty.
    EXPECT_EQ(body.data(), c.status == 200 ? QByteArray("end of chain") : QByteArray());
}

// other.invalid fails the host check even though the certificate is trusted. The non-ASCII folder
// name must still open, and a CA path with no file behind it refuses the connection.
INSTANTIATE_TEST_SUITE_P(
    Cases, HttpsCaseTest,
    ::testing::Values(HttpsCase{"trusted_certificate", "IP:127.0.0.1", true, 200},
                      HttpsCase{"self_signed_refused", "IP:127.0.0.1", false, 0},
                      HttpsCase{"host_name_mismatch_refused", "DNS:other.invalid", true, 0},
                      HttpsCase{"trusted_file_in_a_folder_no_code_page_spells", "IP:127.0.0.1",
                                true, 200, "Güvenilir Şirket ı€/ca.pem"},
                      HttpsCase{"missing_trusted_file_refused", "IP:127.0.0.1", true, 0,
                                "missing/ca.pem", true}),
    [](const ::testing::TestParamInfo<HttpsCase>& p) { return std::string(p.param.name); });

}  // namespace
