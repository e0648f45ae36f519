#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <stdexcept>

#include "platform/HttpTypes.h"

class QIODevice;
class THttpCli;

// Raised by THttpCli::Get for a final status of 400 or more (except 401 and 407), for a
// transfer that failed, and for a request that was aborted.
class EHttpCliError : public std::runtime_error {
public:
    EHttpCliError(const QString& message, int statusCode);
    int StatusCode;
};

enum class THttpState {
    Ready,          // no request runs
    WaitingHeader,  // connecting, sending, or waiting for the status line and headers
    WaitingBody,    // receiving the body of the final response
};

using THttpNotifyEvent = std::function<void(THttpCli* Sender)>;
using THttpDataEvent = std::function<void(THttpCli* Sender, const char* Data, qint64 Len)>;

// Synchronous HTTP GET on the UI thread. Get keeps the Qt event loop running while it waits,
// so handlers may call Abort, or even destroy the client, while Get is on the stack.
// The transfer is driven by a timer of the client as well as by Get's own loop, so it goes on
// while a nested event loop (a modal window, a message box) holds Get's loop up.
class THttpCli : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY(THttpCli)

public:
    static constexpr const char* RequestVersion = "1.0";
    static constexpr const char* Agent = "Mozilla/4.0 (compatible; ICS)";
    static constexpr const char* Accept =
        "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*";
    static constexpr int MaxRedirections = 5;
    static constexpr const char* AbortReason = "Connection aborted on request";
    // The most a document from the server (the catalogue, the version list) may hold: far
    // more than a real one, far less than what would exhaust memory.
    static constexpr qint64 DocumentSizeLimit = 16 * 1024 * 1024;
    static constexpr int DefaultSilenceLimitMs = 60 * 1000;

    explicit THttpCli(QObject* owner = nullptr);
    ~THttpCli() override;

    // Set before each request; a redirection never changes it.
    QString URL;
    // Further header lines of the next request ("Range: bytes=100-"); sent again on every
    // redirection. Set before each request, like URL.
    QList<QByteArray> RequestHeaders;
    // Receives the body of the final response; owned by the caller. Null discards the body.
    // Must stay the same object while Get runs (a stream destroyed meanwhile fails the request).
    QIODevice* RcvdStream = nullptr;
    // 0 at the start of each request, 0 again when the transfer failed (so a body cut short
    // never reads as success), 404 after Abort.
    int StatusCode = 0;
    // The status line the server sent for the request, kept when an abort or a broken line
    // replaces StatusCode; 0 when no answer came.
    int AnsweredStatus = 0;
    QString ReasonPhrase;
    qint64 ContentLength = -1;  // announced body length, -1 when none was announced
    qint64 RcvdCount = 0;       // body bytes of the final response received so far
    QString Location;           // the address being redirected to
    // The most body bytes the final response may bring; -1 for no limit. A larger body (or
    // a larger announced length) stops the transfer there: Get throws "larger than ..." and
    // BodyTooLarge is true until the next request.
    qint64 MaxBodySize = -1;
    bool BodyTooLarge = false;
    // A request that receives nothing (no header line, no body byte) for this long fails with
    // THttpFailure::Silence; 0 for no limit.
    int SilenceLimitMs = DefaultSilenceLimitMs;
    // A request that receives on average less than MinSpeed bytes a second over a whole
    // window of MinSpeedWindowMs fails with THttpFailure::TooSlow: a line that drips a byte
    // now and then never trips the silence limit. 0 for no floor.
    int MinSpeed = 0;
    int MinSpeedWindowMs = 60 * 1000;
    THttpFailure Failure = THttpFailure::None;  // of the last request
    // Chooses the proxy for each address asked, the first and every redirection; unset:
    // direct, whatever the environment says.
    std::function<THttpProxy(const QString& url)> ProxyFor;
    // The proxy the last request went through (no credentials), empty when it went direct.
    QString ProxyUsed;
    // Whether credentials were offered to that proxy.
    bool ProxyCredentialsSent = false;
    int Tag = 0;  // the caller's own mark (1: the user cancelled)

    THttpNotifyEvent OnDocBegin;        // body starts; ContentLength is known
    THttpDataEvent OnDocData;           // a block was written to RcvdStream
    THttpNotifyEvent OnDocEnd;          // body complete
    THttpNotifyEvent OnLocationChange;  // a redirection to Location is about to be followed
    // The request ended for want of proxy credentials, or with them refused (ProxyAuth).
    THttpNotifyEvent OnProxyAuthFailed;

    // Returns when the request has ended; the application ending (quit, exit) aborts it as
    // Abort does. Throws EHttpCliError as described above; an exception thrown by an event
    // handler ends the request and comes out of Get unchanged.
    // When the client is destroyed while Get waits, Get throws without touching it again.
    void Get();
    // Ends the running request at once; Get then returns 404 "Connection aborted on request".
    void Abort();
    THttpState State() const;
    // A header of the final response (of the last request, or of the one whose body is
    // arriving); the last of that name, matched without regard to letter case. Empty when it
    // was not sent.
    QByteArray ResponseHeader(QByteArrayView name) const;

    // Certificate authorities trusted for https (a PEM file); empty means the system's
    // store. Initially the QORVEL_CA_FILE environment variable. Verification is always on.
    static void SetCaFile(const QString& pemFile);
    static QString CaFile();

private:
    struct Transfer;
    std::shared_ptr<Transfer> d_;
};
