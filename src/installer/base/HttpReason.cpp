/*
 * Turns the failure state a THttpCli keeps after a request into a sentence for the user.
 * HttpFailureReason picks one of the HttpReasonTexts by the failure kind, translates it and fills
 * its values from the client's fields: status, limits, proxy address or the library's reason
 * phrase. HttpFailureDetail puts the request's address above that reason, and the proxy too when
 * one was used, one item per line. Its second form does the same for a text the caller picks.
 */
#include "installer/base/HttpReason.h"

#include "platform/ProxyDecision.h"

#include "platform/HttpCli.h"
#include "platform/os/Files.h"

namespace {

QString tr(const TTranslate& translate, const char* text) {
    return Translated(translate, text);
}

QString sizeText(qint64 bytes) {
    return QString::fromStdString(qorvel::os::sizeLimitText(std::uintmax_t(bytes)));
}

}  // namespace

QString HttpFailureReason(const THttpCli& http, const TTranslate& translate) {
    using namespace HttpReasonTexts;
    switch (http.Failure) {
        case THttpFailure::None:
            // This case is reached when the transfer worked but the status was not 200. Code and
            // phrase are joined and trimmed, so 404 with an empty phrase gives "404", not "404 ".
            return tr(translate, Status)
                .arg(QStringLiteral("%1 %2").arg(http.StatusCode).arg(http.ReasonPhrase).trimmed());
        case THttpFailure::Aborted:
            return tr(translate, Aborted);
        case THttpFailure::Silence:
            // Whole seconds print without a fraction: 60000 ms gives "60", while 1500 ms gives
            // "1.5" through the floating division.
            return tr(translate, Silence)
                .arg(http.SilenceLimitMs % 1000 == 0
                         ? QString::number(http.SilenceLimitMs / 1000)
                         : QString::number(http.SilenceLimitMs / 1000.0));
        case THttpFailure::TooSlow:
            // The window may be fractional: 2500 ms gives "2.5".
            return tr(translate, TooSlow)
                .arg(QString::number(http.MinSpeedWindowMs / 1000.0),
                     QString::number(http.MinSpeed));
        case THttpFailure::TooLarge:
            return tr(translate, TooLarge).arg(sizeText(http.MaxBodySize));
        case THttpFailure::Redirections:
            return tr(translate, Redirections).arg(THttpCli::MaxRedirections);
        case THttpFailure::Write:
            return tr(translate, Write).arg(http.ReasonPhrase);
        case THttpFailure::Refused:
            return tr(translate, Refused);
        case THttpFailure::UnknownHost:
            return tr(translate, UnknownHost);
        case THttpFailure::ClosedEarly:
            return tr(translate, ClosedEarly);
        case THttpFailure::TimedOut:
            return tr(translate, TimedOut);
        case THttpFailure::BadAddress:
            return tr(translate, BadAddress);
        case THttpFailure::Tls:
            return tr(translate, Tls);
        case THttpFailure::ProxyUnreachable:
            return tr(translate, ProxyUnreachable).arg(http.ProxyUsed);
        case THttpFailure::ProxyAuth:
            // Whether credentials were sent picks the text. If they were sent, the proxy refused
            // them; if not, it asks for them.
            return tr(translate, http.ProxyCredentialsSent ? ProxyLoginRefused : ProxyNeedsLogin)
                .arg(http.ProxyUsed);
        case THttpFailure::ProxyGateway:
            // Two values: the proxy's address, then the status it answered with.
            return tr(translate, ProxyGateway)
                .arg(http.ProxyUsed,
                     QStringLiteral("%1 %2").arg(http.StatusCode).arg(http.ReasonPhrase).trimmed());
        case THttpFailure::ProxySetting:
            return tr(translate, ProxySetting).arg(http.ReasonPhrase);
        // Connection, and any value the switch does not list, falls through to the generic text
        // after the switch.
        case THttpFailure::Connection:
            break;
    }
    return tr(translate, Connection);
}

QString HttpFailureDetail(const QString& url, const THttpCli& http, const TTranslate& translate) {
    QString detail = tr(translate, HttpReasonTexts::Address).arg(WithoutUserInfo(url)) + u'\n';
    // Which proxy it went through, unless the reason names it already.
    const bool named = http.Failure == THttpFailure::ProxyUnreachable ||
                       http.Failure == THttpFailure::ProxyAuth ||
                       http.Failure == THttpFailure::ProxyGateway;
    // An empty ProxyUsed adds no proxy line; the reason always comes last.
    if (!http.ProxyUsed.isEmpty() && !named)
        detail += tr(translate, HttpReasonTexts::Proxy).arg(http.ProxyUsed) + u'\n';
    return detail + HttpFailureReason(http, translate);
}

// The reason is only translated, never filled, so it has to be one of the texts without %1.
QString HttpFailureDetail(const QString& url, const char* reason, const TTranslate& translate) {
    return tr(translate, HttpReasonTexts::Address).arg(WithoutUserInfo(url)) + u'\n' +
           tr(translate, reason);
}
