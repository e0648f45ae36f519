// The HTTP client beside windows: a modal box and a window that refuses to close.
#include <gtest/gtest.h>
#include <httplib.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "platform/HttpCli.h"
#include "support/LocalHttpServer.h"
#include "support/qt/NextBox.h"
#include "support/qt/Wait.h"

namespace {

using namespace std::chrono_literals;
using qorvel::test::Watchdog;

constexpr size_t PacedLength = 20 * 1000;
constexpr size_t BigLength = 48 * 1024 * 1024;

class Server {
public:
    explicit Server(std::unique_ptr<httplib::Server> server = nullptr) : http_(std::move(server)) {
        auto& s = http_.server();
        // 20 blocks of 1000 bytes, 20 ms apart: something can happen while it runs.
        s.Get("/paced", [](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(PacedLength, "application/octet-stream",
                                     [](size_t, size_t, httplib::DataSink& sink) {
                                         std::this_thread::sleep_for(20ms);
                                         const std::string block(1000, 'p');
                                         return sink.write(block.data(), block.size());
                                     });
        });
        // Far more than the socket buffers hold: a client that stops reading blocks the
        // server's writes, and a server with a write timeout then drops the connection.
        s.Get("/big", [](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(
                BigLength, "application/octet-stream",
                [](size_t offset, size_t, httplib::DataSink& sink) {
                    static const std::string block(64 * 1024, 'b');
                    return sink.write(block.data(), std::min(block.size(), BigLength - offset));
                });
        });
        http_.start();
    }
    QString url(const char* path) const { return QString::fromStdString(http_.base()) + path; }

private:
    qorvel::test::LocalHttpServer http_;
};

// Get's errors caught; true when it raised.
bool getRaised(THttpCli& cli) {
    try {
        cli.Get();
    } catch (const EHttpCliError&) {
        return true;
    }
    return false;
}

// A modal box opened while Get waits holds Get's own loop up; the transfer still goes on, so a
// server that drops an idle connection after a second does not end it.
TEST(HttpCliWindows, TransferGoesOnWhileAMessageBoxIsOpen) {
    auto idleTimeout = std::make_unique<httplib::Server>();
    idleTimeout->set_write_timeout(1, 0);
    Server server(std::move(idleTimeout));
    THttpCli cli;
    cli.URL = server.url("/big");
    qint64 atOpen = -1;
    qint64 atClose = -1;
    QElapsedTimer held;
    qorvel::test::onNextBox([&](QMessageBox* box) {
        auto* poll = new QTimer(box);
        QObject::connect(poll, &QTimer::timeout, box, [&, box] {
            // Held past the server's idle timeout, and until the body is in.
            if (held.elapsed() > 1500 && cli.RcvdCount == static_cast<qint64>(BigLength)) {
                atClose = cli.RcvdCount;
                box->done(QMessageBox::Ok);
            }
        });
        poll->start(10);
    });
    QTimer opener;
    QObject::connect(&opener, &QTimer::timeout, [&] {
        if (cli.RcvdCount == 0)
            return;
        opener.stop();
        atOpen = cli.RcvdCount;
        held.start();
        QMessageBox::information(nullptr, "Qorvel", "held open");
    });
    opener.start(1);
    EXPECT_FALSE(getRaised(cli)) << cli.ReasonPhrase.toStdString();
    EXPECT_EQ(cli.StatusCode, 200);
    EXPECT_GT(atOpen, 0);
    EXPECT_LT(atOpen, static_cast<qint64>(BigLength)) << "the box opened during the transfer";
    EXPECT_EQ(atClose, static_cast<qint64>(BigLength));
    EXPECT_EQ(cli.RcvdCount, static_cast<qint64>(BigLength));
}

// Refuses to close, as a window that asks "really quit?" and gets no.
class StubbornWindow : public QWidget {
protected:
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

// Only a request to end that goes through aborts the request: a quit that a window refuses
// leaves it running.
TEST(HttpCliWindows, QuitRefusedByAWindowLeavesTheRequestRunning) {
    Server server;
    StubbornWindow window;
    window.show();
    THttpCli cli;
    cli.URL = server.url("/paced");
    bool raised = true;
    bool ran = false;
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(100, [] { QCoreApplication::quit(); });
        raised = getRaised(cli);
        ran = true;
        QCoreApplication::exit(0);
    });
    Watchdog watchdog(10000, "the request did not end");
    QCoreApplication::exec();
    EXPECT_TRUE(ran);
    EXPECT_FALSE(raised) << cli.ReasonPhrase.toStdString();
    EXPECT_EQ(cli.StatusCode, 200);
    EXPECT_EQ(cli.RcvdCount, static_cast<qint64>(PacedLength));
}

}  // namespace
