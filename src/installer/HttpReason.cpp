/*
 * Turns an HTTP client's failure state into a translated one-line reason, and prefixes an address
 * line to make a two-line detail. The reason switches on http.Failure and fills each translated
 * template with the matching client limit or status. Connection, and any value the switch does not
 * match, fall through to the generic connection text. One detail overload derives its reason from
 * the client; the other translates a reason text it is given.
 */
#include "installer/HttpReason.h"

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
            return tr(translate, Status)
                .arg(QStringLiteral("%1 %2").arg(http.StatusCode).arg(http.ReasonPhrase).trimmed());
        case THttpFailure::Aborted:
            return tr(translate, Aborted);
        case THttpFailure::Silence:
            return tr(translate, Silence)
                .arg(http.SilenceLimitMs % 1000 == 0
                         ? QString::number(http.SilenceLimitMs / 1000)
                         : QString::number(http.SilenceLimitMs / 1000.0));
        case THttpFailure::TooSlow:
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
        case THttpFailure::Connection:
            // The case breaks to the final return, which also serves any failure value the switch
            // does not list.
            break;
    }
    return tr(translate, Connection);
}

QString HttpFailureDetail(const QString& url, const THttpCli& http, const TTranslate& translate) {
    return tr(translate, HttpReasonTexts::Address).arg(url) + u'\n' +
           HttpFailureReason(http, translate);
}

QString HttpFailureDetail(const QString& url, const char* reason, const TTranslate& translate) {
    return tr(translate, HttpReasonTexts::Address).arg(url) + u'\n' + tr(translate, reason);
}
