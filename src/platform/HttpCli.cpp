/*
 * Implements THttpCli on libcurl's multi interface with one easy handle per Transfer, reused for
 * each request and each redirection hop. Get resets the client's fields and builds the handle in
 * setup. It then loops: step calls advance, which runs curl_multi_perform, handles a finished leg
 * (completion, failure, or a redirection followed by hand) and applies the silence and
 * minimum-speed limits. Between steps Get waits on curl's sockets and pumps the Qt event loop. A
 * QTimer also calls step, so the transfer goes on inside nested loops, and inStep keeps the two
 * callers from re-entering. Transfer is held by shared_ptr: destroying the client only clears
 * owner, and Get checks owner after every handler it fires.
 */
#include "platform/HttpCli.h"

#include "platform/EventPump.h"
#include "platform/HttpCliInternal.h"
#include "platform/PathText.h"
#include "platform/os/Files.h"

#include <curl/curl.h>

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>

namespace {

// Body blocks go straight to the stream; a large receive buffer keeps the per-block overhead
// (stream write, progress event) small on fast links.
constexpr long ReceiveBufferSize = 256 * 1024;
// How long one wait for network activity may last before the event loop is pumped again, and
// how often the event loop is pumped while data keeps arriving.
constexpr int PollMs = 10;
// Get pumps the event loop when a poll saw no activity, or at least this often while data keeps
// arriving.
constexpr auto PumpInterval = std::chrono::milliseconds(10);
// A bundle of every public authority is some 200 KiB.
constexpr std::uintmax_t MaxCaFileSize = 16 * 1024 * 1024;

// call_once runs curl_global_init a single time per process, even when called from several
// threads.
void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

QString& caFileSetting() {
    // The variable is read on first use; SetCaFile replaces the value for every later request.
    static QString file = qEnvironmentVariable("QORVEL_CA_FILE");
    return file;
}

bool isHttpAddress(const std::string& url) {
    const QByteArray scheme = QByteArray::fromStdString(url).left(8).toLower();
    return scheme.startsWith("http://") || scheme.startsWith("https://");
}

}  // namespace

EHttpCliError::EHttpCliError(const QString& message, int statusCode)
    : std::runtime_error(message.toStdString()), StatusCode(statusCode) {}

// With no ProxyFor the default THttpProxy is used. The owner's proxy fields are overwritten on
// every hop, so they describe the last leg.
qorvel::httpcli::TLegProxy THttpCli::Transfer::legProxy(CURL* handle, const QString& url) {
    const THttpProxy chosen = owner->ProxyFor ? owner->ProxyFor(url) : THttpProxy{};
    qorvel::httpcli::TLegProxy leg = qorvel::httpcli::ApplyFor(handle, chosen, url);
    owner->ProxyUsed = leg.Used;
    owner->ProxyCredentialsSent = leg.CredentialsSent;
    return leg;
}

void THttpCli::Transfer::setup(const QByteArray& url) {
    initCurlOnce();
    if (multi == nullptr) {
        multi = curl_multi_init();
    }
    if (easy == nullptr) {
        easy = curl_easy_init();
    }
    curl_slist_free_all(headers);
    // The header list is rebuilt for each request; the list of the previous request was freed just
    // above.
    headers = curl_slist_append(nullptr, (QByteArray("Accept: ") + Accept).constData());
    for (const QByteArray& line : owner->RequestHeaders) {
        // A line end inside would smuggle in a header of its own.
        if (line.contains('\r') || line.contains('\n')) {
            throw EHttpCliError(QStringLiteral("A request header holds a line end"), 0);
        }
        // A failed append leaves the list null. Appending to null would start a new list without
        // Accept, so the loop stops appending and the check below throws.
        if (headers != nullptr) {
            headers = curl_slist_append(headers, line.constData());
        }
    }
    if (multi == nullptr || easy == nullptr || headers == nullptr) {
        throw EHttpCliError(QStringLiteral("Cannot initialise the HTTP library"), 0);
    }
    // The reset clears options left over from the previous request, such as a CA blob, before all
    // of them are set again.
    curl_easy_reset(easy);
    curl_easy_setopt(easy, CURLOPT_URL, url.constData());
    // The request is pinned to HTTP/1.0, the version that RequestVersion names.
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    curl_easy_setopt(easy, CURLOPT_USERAGENT, Agent);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    // Redirections are followed by hand: each hop raises OnLocationChange before it is taken.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // Besides the scheme check on redirections, curl itself refuses any other protocol.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    proxy = legProxy(easy, QString::fromUtf8(url));
    // NOSIGNAL stops libcurl from using signals, for example for DNS timeouts.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, ReceiveBufferSize);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 requires the certificate to match the host name.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    const QString ca = caFileSetting();
    if (!ca.isEmpty()) {
        // Handed over in memory: curl would take the file's name in the ANSI code page on
        // Windows, which cannot spell every folder.
        const qorvel::os::FileRead pem =
            qorvel::os::readRegularFile(qorvel::ToPath(ca), MaxCaFileSize);
        if (pem.state != qorvel::os::FileRead::State::Read) {
            throw EHttpCliError(
                QStringLiteral("The certificate authorities cannot be read from %1: %2")
                    .arg(ca, pem.state == qorvel::os::FileRead::State::Missing
                                 ? QStringLiteral("no such file")
                                 : QString::fromStdString(pem.why)),
                0);
        }
        // CURL_BLOB_COPY makes curl keep its own copy, so pem may go out of scope after setopt.
        curl_blob blob{const_cast<char*>(pem.bytes.data()), pem.bytes.size(), CURL_BLOB_COPY};
        curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
    }
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    // Only the debug callback sees the proxy's answers to CONNECT; nothing is printed.
    curl_easy_setopt(easy, CURLOPT_DEBUGFUNCTION, &Transfer::onDebug);
    curl_easy_setopt(easy, CURLOPT_DEBUGDATA, this);
    // VERBOSE must be on, or the debug callback is never called.
    curl_easy_setopt(easy, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    // NOPROGRESS set to 0 enables the transfer-info callback.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
}

THttpCli::THttpCli(QObject* owner) : QObject(owner), d_(std::make_shared<Transfer>(this)) {}

THttpCli::~THttpCli() {
    // A Get still on the stack notices this and leaves without touching the client.
    d_->owner = nullptr;
    // Get keeps its own copy of the shared_ptr, so the Transfer outlives the client and sees these
    // flags.
    d_->aborted = true;
}

THttpState THttpCli::State() const {
    return d_->state;
}

QByteArray THttpCli::ResponseHeader(QByteArrayView name) const {
    // Searching from the back makes the last header of a repeated name win.
    for (auto it = d_->responseHeaders.crbegin(); it != d_->responseHeaders.crend(); ++it) {
        if (it->first.compare(name, Qt::CaseInsensitive) == 0) {
            return it->second;
        }
    }
    return {};
}

void THttpCli::Abort() {
    // When no request runs, Abort does nothing; Get also clears aborted at its start.
    if (d_->running) {
        d_->aborted = true;
    }
}

void THttpCli::SetCaFile(const QString& pemFile) {
    caFileSetting() = pemFile;
}

QString THttpCli::CaFile() {
    return caFileSetting();
}

void THttpCli::Transfer::step() {
    // A handler fired inside advance may run a nested loop whose timer calls step again; inStep
    // makes that inner call return.
    if (inStep || finished || !running) {
        return;
    }
    inStep = true;
    advance();
    // A failure or a stop marks the transfer finished, so Get's loop ends.
    if (!finished && (!failure.isEmpty() || mustStop())) {
        finished = true;
    }
    inStep = false;
}

void THttpCli::Transfer::advance() {
    if (!failure.isEmpty() || mustStop()) {
        return;
    }
    int stillRunning = 0;
    // curl_multi_perform drives the transfer, and the header, body and progress callbacks run
    // inside it.
    const CURLMcode mc = curl_multi_perform(multi, &stillRunning);
    if (mc != CURLM_OK) {
        fail(THttpFailure::Connection, QString::fromUtf8(curl_multi_strerror(mc)));
        return;
    }
    if (!failure.isEmpty() || mustStop()) {
        return;
    }
    bool legDone = false;
    CURLcode legResult = CURLE_OK;
    int queued = 0;
    // Every queued message is read. Only one easy handle is attached, so a DONE message refers to
    // it.
    while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
        if (msg->msg == CURLMSG_DONE) {
            legDone = true;
            legResult = msg->data.result;
        }
    }
    if (legDone) {
        if (legResult != CURLE_OK) {
            const THttpFailure kind = qorvel::httpcli::KindOfFailure(legResult);
            // The text in errorBuffer is more specific than curl's generic text, so it is
            // preferred. A leg through a proxy is classified again by FailedThroughProxy.
            fail(proxy.Via ? qorvel::httpcli::FailedThroughProxy(easy, legResult, kind) : kind,
                 QString::fromUtf8(errorBuffer[0] != '\0' ? errorBuffer
                                                          : curl_easy_strerror(legResult)));
            return;
        }
        if (!legIsRedirect) {
            completed = true;
            finished = true;
            return;
        }
        // The hop count rises before the redirection is followed, so with MaxRedirections at 5 the
        // sixth redirection fails.
        if (++hops > MaxRedirections) {
            fail(THttpFailure::Redirections,
                 QStringLiteral("Too many redirections (more than %1)").arg(MaxRedirections));
            return;
        }
        char* next = nullptr;
        curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &next);
        const std::string nextUrl = next != nullptr ? next : "";
        if (nextUrl.empty()) {
            fail(THttpFailure::Connection, QStringLiteral("Redirection without a usable address"));
            return;
        }
        // Beside curl's own protocol list: a server never sends us to a local file.
        if (!isHttpAddress(nextUrl)) {
            fail(THttpFailure::BadAddress,
                 QStringLiteral("Redirection to an address that is not http or https"));
            return;
        }
        // Location is set before the handler fires, so the handler sees the target and may abort
        // before it is followed.
        owner->Location = QString::fromStdString(nextUrl);
        fire(&THttpCli::OnLocationChange);
        if (mustStop()) {
            return;
        }
        // The handle is taken off the multi handle before its URL changes, then added again below.
        curl_multi_remove_handle(multi, easy);
        curl_easy_setopt(easy, CURLOPT_URL, nextUrl.c_str());
        proxy = legProxy(easy, owner->Location);
        if (!proxy.Refused.isEmpty()) {
            fail(THttpFailure::ProxySetting, proxy.Refused);
            return;
        }
        startLeg();
        if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
            fail(THttpFailure::Connection, QStringLiteral("Cannot follow the redirection"));
        }
        return;
    }
    if (silenceLimit.count() > 0 &&
        std::chrono::steady_clock::now() - lastActivity >= silenceLimit) {
        const qint64 ms = silenceLimit.count();
        // For example, a limit of 60000 reads "nothing received for 60 s", and 1500 reads "nothing
        // received for 1500 ms".
        fail(THttpFailure::Silence, ms % 1000 == 0
                                        ? QStringLiteral("nothing received for %1 s").arg(ms / 1000)
                                        : QStringLiteral("nothing received for %1 ms").arg(ms));
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (minSpeed > 0 && speedWindow.count() > 0 && now - speedWindowStart >= speedWindow) {
        const qint64 ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(now - speedWindowStart).count();
        // The comparison multiplies instead of dividing. For example, with MinSpeed 1000 and 50000
        // bytes in 60000 ms, 50000000 < 60000000, so the request fails as TooSlow.
        if (speedWindowBytes * 1000 < minSpeed * ms) {
            fail(THttpFailure::TooSlow,
                 QStringLiteral("less than %1 bytes a second for %2 ms").arg(minSpeed).arg(ms));
            return;
        }
        // Each window is judged on its own bytes alone.
        speedWindowStart = now;
        speedWindowBytes = 0;
    }
}

void THttpCli::Get() {
    // This local copy keeps the Transfer alive if a handler destroys the client.
    const std::shared_ptr<Transfer> t = d_;
    if (t->running) {
        throw EHttpCliError(QStringLiteral("A request is already running"), StatusCode);
    }
    StatusCode = 0;
    AnsweredStatus = 0;
    ReasonPhrase.clear();
    ContentLength = -1;
    RcvdCount = 0;
    Location.clear();
    BodyTooLarge = false;
    Failure = THttpFailure::None;

    t->responseHeaders.clear();
    t->setup(URL.toUtf8());
    t->aborted = false;
    t->finished = false;
    t->completed = false;
    t->handlerError = nullptr;
    t->failure.clear();
    t->failureKind = THttpFailure::None;
    // Negative settings are clamped to 0, which means no limit.
    t->silenceLimit = std::chrono::milliseconds(std::max(0, SilenceLimitMs));
    t->minSpeed = std::max(0, MinSpeed);
    t->speedWindow = std::chrono::milliseconds(std::max(0, MinSpeedWindowMs));
    t->stream = RcvdStream;
    t->hadStream = RcvdStream != nullptr;
    t->hops = 0;
    t->startLeg();
    t->running = true;
    t->state = THttpState::WaitingHeader;

    // A refused proxy or a failed start ends the request before the loop, but the cleanup and the
    // throw below still run.
    if (!t->proxy.Refused.isEmpty()) {
        t->fail(THttpFailure::ProxySetting, t->proxy.Refused);
        t->finished = true;
    } else if (curl_multi_add_handle(t->multi, t->easy) != CURLM_OK) {
        t->fail(THttpFailure::Connection, QStringLiteral("Cannot start the request"));
        t->finished = true;
    }
    const bool haveLoop = QCoreApplication::instance() != nullptr;
    if (haveLoop) {
        t->driver = std::make_unique<QTimer>();
        t->driver->setInterval(PollMs);
        // A weak pointer keeps the timer's lambda from holding the Transfer alive.
        const std::weak_ptr<Transfer> weak = t;
        QObject::connect(t->driver.get(), &QTimer::timeout, [weak] {
            if (const std::shared_ptr<Transfer> running = weak.lock()) {
                running->step();
            }
        });
        t->driver->start();
    }
    auto lastPump = std::chrono::steady_clock::now();
    while (!t->finished) {
        t->step();
        if (t->finished) {
            break;
        }
        int active = 0;
        // This waits at most PollMs for socket activity; active is 0 when none came, and then the
        // event loop is pumped at once.
        curl_multi_poll(t->multi, nullptr, 0, PollMs, &active);
        const auto now = std::chrono::steady_clock::now();
        if (haveLoop && (active == 0 || now - lastPump >= PumpInterval)) {
            lastPump = now;
            try {
                // A false result means the application is ending, which ends the request as Abort
                // does.
                if (!qorvel::PumpEvents()) {
                    t->aborted = true;
                }
            } catch (...) {
                // Something let an exception out of the event loop: end the request cleanly
                // and hand the exception on.
                if (!t->handlerError) {
                    t->handlerError = std::current_exception();
                }
            }
        }
    }
    // The timer is stopped first, so step is not called during the cleanup that follows.
    t->driver.reset();
    // Ends an unfinished transfer and closes its connection.
    curl_multi_remove_handle(t->multi, t->easy);
    const bool completed = t->completed && t->failure.isEmpty();

    if (t->owner == nullptr) {
        t->running = false;
        t->state = THttpState::Ready;
        throw EHttpCliError(QStringLiteral("The HTTP client was destroyed during the request"), 0);
    }
    // From here on `this` is known to be alive, but a handler may still end it: keep using t.
    THttpCli* self = t->owner;
    // OnDocEnd fires only for a completed request that was neither aborted nor ended by a
    // handler's exception.
    if (completed && !t->aborted && !t->handlerError) {
        t->fire(&THttpCli::OnDocEnd);
    }
    t->running = false;
    t->state = THttpState::Ready;
    // The OnDocEnd handler may have destroyed the client.
    if (t->owner == nullptr) {
        throw EHttpCliError(QStringLiteral("The HTTP client was destroyed during the request"), 0);
    }
    if (!completed) {
        if (t->aborted) {
            // An abort reports 404 and AbortReason, whatever the server sent.
            self->StatusCode = 404;
            self->ReasonPhrase = QString::fromLatin1(AbortReason);
            self->Failure = THttpFailure::Aborted;
        } else {
            self->StatusCode = 0;
            self->ReasonPhrase = t->failure;
            self->Failure = t->failureKind;
        }
    } else if (t->proxy.Via && !t->proxy.Tunnelled) {
        self->Failure =
            qorvel::httpcli::StatusFromProxy(t->easy, self->StatusCode, self->ProxyCredentialsSent);
    }
    if (self->Failure == THttpFailure::ProxyAuth && !t->handlerError) {
        t->fire(&THttpCli::OnProxyAuthFailed);
        if (t->owner == nullptr) {
            throw EHttpCliError(QStringLiteral("The HTTP client was destroyed during the request"),
                                0);
        }
    }
    // A handler's exception takes precedence over any EHttpCliError.
    if (t->handlerError) {
        std::rethrow_exception(t->handlerError);
    }
    if (!completed) {
        throw EHttpCliError(self->ReasonPhrase, self->StatusCode);
    }
    const int code = self->StatusCode;
    // 401 and 407 are returned without a throw and left in StatusCode for the caller. For example,
    // 503 with the phrase "Service Unavailable" throws "503 Service Unavailable".
    if (code >= 400 && code != 401 && code != 407) {
        throw EHttpCliError(QStringLiteral("%1 %2").arg(code).arg(self->ReasonPhrase), code);
    }
}
