// curl's callbacks of a running request: the response headers and body as they arrive, the
// proxy's answers that only the debug callback sees, and the progress check that ends a transfer.

#include "platform/HttpCliInternal.h"
#include "platform/os/Files.h"

#include <cstdint>

namespace {

// The proxy's 407 answers one leg may get: curl's first try without credentials, a second
// round for NTLM's challenge, and the answer to the credentials. A proxy that keeps asking
// (a Digest nonce "stale" forever) is refusing them; each try would count as a failed login.
constexpr int MaxProxyAuthAnswers = 3;

QString sizeText(qint64 bytes) {
    return QString::fromStdString(qorvel::os::sizeLimitText(std::uintmax_t(bytes)));
}

bool isRedirectStatus(long code) {
    return code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
}

}  // namespace

bool THttpCli::Transfer::overLimit(qint64 total) {
    const qint64 limit = owner->MaxBodySize;
    if (limit < 0 || total <= limit) {
        return false;
    }
    owner->BodyTooLarge = true;
    fail(THttpFailure::TooLarge, QStringLiteral("larger than %1").arg(sizeText(limit)));
    return true;
}

int THttpCli::Transfer::onDebug(CURL*, curl_infotype type, char* data, size_t size,
                                void* userdata) {
    auto* t = static_cast<Transfer*>(userdata);
    if (type != CURLINFO_HEADER_IN || !t->proxy.Via) {
        return 0;
    }
    const QByteArray line = QByteArray::fromRawData(data, static_cast<qsizetype>(size));
    if (!line.startsWith("HTTP/")) {
        return 0;
    }
    const QList<QByteArray> parts = line.simplified().split(' ');
    if (parts.size() >= 2 && parts[1] == "407" && ++t->proxyAuthAnswers > MaxProxyAuthAnswers) {
        t->fail(THttpFailure::ProxyAuth,
                QStringLiteral("The proxy kept asking for credentials (%1 times)")
                    .arg(t->proxyAuthAnswers));
    }
    return 0;
}

int THttpCli::Transfer::onProgress(void* userdata, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(userdata)->mustEnd() ? 1 : 0;
}

size_t THttpCli::Transfer::onHeader(char* data, size_t size, size_t count, void* userdata) {
    auto* t = static_cast<Transfer*>(userdata);
    const size_t len = size * count;
    if (t->mustEnd()) {
        return 0;
    }
    t->lastActivity = std::chrono::steady_clock::now();
    t->speedWindowBytes += static_cast<qint64>(len);
    const QByteArray line = QByteArray::fromRawData(data, static_cast<qsizetype>(len)).trimmed();
    if (line.startsWith("HTTP/")) {  // status line of a new response (also after a 1xx)
        t->sawLocation = false;
        t->responseHeaders.clear();
        const int firstSpace = line.indexOf(' ');
        const int secondSpace = firstSpace < 0 ? -1 : line.indexOf(' ', firstSpace + 1);
        t->reason =
            secondSpace < 0 ? QString() : QString::fromLatin1(line.mid(secondSpace + 1)).trimmed();
        return len;
    }
    if (line.size() > 9 && line.left(9).compare("location:", Qt::CaseInsensitive) == 0) {
        t->sawLocation = true;
        return len;
    }
    if (!line.isEmpty()) {
        if (const qsizetype colon = line.indexOf(':'); colon > 0) {
            t->responseHeaders.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        return len;
    }

    // End of one response's headers.
    long code = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &code);
    if (code < 200) {
        return len;  // an interim response; the real one follows
    }
    THttpCli* o = t->owner;
    o->StatusCode = static_cast<int>(code);
    o->AnsweredStatus = o->StatusCode;
    o->ReasonPhrase = t->reason;
    t->legIsRedirect = isRedirectStatus(code) && t->sawLocation;
    t->legIsProxyAuth = code == 407 && t->proxy.Via && !t->proxy.Tunnelled;
    if (t->legIsRedirect || t->legIsProxyAuth) {
        return len;
    }
    curl_off_t length = -1;
    if (curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) {
        length = -1;
    }
    o->ContentLength = length < 0 ? -1 : static_cast<qint64>(length);
    o->RcvdCount = 0;
    if (t->overLimit(o->ContentLength)) {
        return 0;  // announced too large: not a byte of it is taken
    }
    t->state = THttpState::WaitingBody;
    t->fire(&THttpCli::OnDocBegin);
    return t->mustStop() ? 0 : len;
}

size_t THttpCli::Transfer::onBody(char* data, size_t size, size_t count, void* userdata) {
    auto* t = static_cast<Transfer*>(userdata);
    const size_t len = size * count;
    if (t->mustStop()) {
        return 0;
    }
    t->lastActivity = std::chrono::steady_clock::now();
    t->speedWindowBytes += static_cast<qint64>(len);
    if (t->legIsRedirect || t->legIsProxyAuth) {
        return len;  // the body of a redirection is not the document
    }
    // Checked before the block is written: the stream never holds more than the limit.
    if (t->overLimit(t->owner->RcvdCount + static_cast<qint64>(len))) {
        return 0;
    }
    if (t->hadStream) {
        if (t->stream.isNull()) {
            t->fail(THttpFailure::Write,
                    QStringLiteral("The receiving stream was destroyed during the request"));
            return 0;
        }
        size_t done = 0;
        while (done < len) {
            const qint64 n = t->stream->write(data + done, static_cast<qint64>(len - done));
            if (n <= 0) {
                t->fail(THttpFailure::Write, QStringLiteral("Cannot write the received data: %1")
                                                 .arg(t->stream->errorString()));
                return 0;
            }
            done += static_cast<size_t>(n);
        }
    }
    t->owner->RcvdCount += static_cast<qint64>(len);
    t->fire(&THttpCli::OnDocData, static_cast<const char*>(data), static_cast<qint64>(len));
    return t->mustStop() ? 0 : len;
}
