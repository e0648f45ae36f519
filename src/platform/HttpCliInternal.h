#pragma once

// The state of one running request of THttpCli, shared by the request set-up and transfer loop
// (HttpCli.cpp) and curl's callbacks that receive the responses (HttpCliReceive.cpp). Internal
// to the client.

#include <curl/curl.h>

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <chrono>
#include <exception>
#include <memory>
#include <utility>

#include "platform/HttpCli.h"
#include "platform/HttpCliProxy.h"

// Everything a running request needs. Get holds its own reference, so the transfer outlives
// a client destroyed by an event handler while Get is still on the stack.
struct THttpCli::Transfer {
    explicit Transfer(THttpCli* o) : owner(o) {}
    ~Transfer() {
        if (multi != nullptr && easy != nullptr) {
            curl_multi_remove_handle(multi, easy);
        }
        if (easy != nullptr) {
            curl_easy_cleanup(easy);
        }
        if (multi != nullptr) {
            curl_multi_cleanup(multi);
        }
        curl_slist_free_all(headers);
    }
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    // Cleared by ~THttpCli: from then on nothing touches the client.
    THttpCli* owner;

    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    curl_slist* headers = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    bool running = false;
    bool aborted = false;    // Abort, or the application is ending
    bool finished = false;   // the request ended (completed, failed or stopped)
    bool completed = false;  // the final response arrived whole
    bool inStep = false;     // step() is on the stack: curl is never entered twice
    THttpState state = THttpState::Ready;
    std::exception_ptr handlerError;
    QString failure;  // our own reason for a failed transfer, when curl's is not telling
    THttpFailure failureKind = THttpFailure::None;
    std::chrono::milliseconds silenceLimit{0};
    std::chrono::steady_clock::time_point lastActivity;
    // The speed floor: bytes received since the window began.
    qint64 minSpeed = 0;
    std::chrono::milliseconds speedWindow{0};
    std::chrono::steady_clock::time_point speedWindowStart;
    qint64 speedWindowBytes = 0;
    // Drives the transfer from whichever event loop runs, Get's own or a modal window's.
    std::unique_ptr<QTimer> driver;

    QPointer<QIODevice> stream;
    bool hadStream = false;

    // The response being received (one per redirection hop).
    QList<std::pair<QByteArray, QByteArray>> responseHeaders;
    bool sawLocation = false;
    bool legIsRedirect = false;
    bool legIsProxyAuth = false;  // a proxy's 407: no document, curl may answer it and ask again
    qorvel::httpcli::TLegProxy proxy;
    // Asks the owner's ProxyFor for `url`, applies its answer and records it on the owner.
    qorvel::httpcli::TLegProxy legProxy(CURL* handle, const QString& url);
    int proxyAuthAnswers = 0;  // the proxy's 407s in this leg, the tunnel's included
    QString reason;
    int hops = 0;

    bool mustStop() const { return aborted || owner == nullptr || handlerError; }
    bool mustEnd() const { return mustStop() || !failure.isEmpty(); }

    // True (and the transfer failing) when `total` body bytes pass the client's limit.
    bool overLimit(qint64 total);

    // The first reason stays: what follows from it (curl's write error) says less.
    void fail(THttpFailure kind, const QString& why) {
        if (failure.isEmpty()) {
            failure = why;
            failureKind = kind;
        }
    }

    // Calls an event handler of the client. The handler is copied first: it may destroy the
    // client, and with it the std::function it is running from.
    template <typename Event, typename... Args>
    void fire(Event THttpCli::*event, Args... args) {
        if (owner == nullptr) {
            return;
        }
        Event handler = owner->*event;
        if (!handler) {
            return;
        }
        THttpCli* sender = owner;
        try {
            handler(sender, args...);
        } catch (...) {
            if (!handlerError) {
                handlerError = std::current_exception();
            }
        }
    }

    void setup(const QByteArray& url);
    // One turn of the transfer: curl reads what has come, finished responses are looked at,
    // redirections followed, the silence limit checked. Sets `finished` when it is over.
    void step();
    void advance();
    void startLeg() {
        lastActivity = std::chrono::steady_clock::now();
        speedWindowStart = lastActivity;
        speedWindowBytes = 0;
        sawLocation = false;
        legIsRedirect = false;
        legIsProxyAuth = false;
        proxyAuthAnswers = 0;
        reason.clear();
        errorBuffer[0] = '\0';
    }

    static size_t onHeader(char* data, size_t size, size_t count, void* userdata);
    static size_t onBody(char* data, size_t size, size_t count, void* userdata);
    // Sees every header line received, the CONNECT answers too, which the header callback
    // never gets.
    static int onDebug(CURL*, curl_infotype type, char* data, size_t size, void* userdata);
    static int onProgress(void* userdata, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
};
