#include "platform/HttpCliProxy.h"

namespace qorvel::httpcli {

// The kind of a failed transfer, for a reason the user can read; curl's own words stay in
// ReasonPhrase for the run log.
THttpFailure KindOfFailure(CURLcode code) {
    switch (code) {
        case CURLE_COULDNT_CONNECT:
            return THttpFailure::Refused;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return THttpFailure::UnknownHost;
        case CURLE_PARTIAL_FILE:
        case CURLE_GOT_NOTHING:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
            return THttpFailure::ClosedEarly;
        case CURLE_OPERATION_TIMEDOUT:
            return THttpFailure::TimedOut;
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL:
            return THttpFailure::BadAddress;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
            return THttpFailure::Tls;
        default:
            return THttpFailure::Connection;
    }
}

void Apply(CURL* easy, const THttpProxy& proxy) {
    if (proxy.Url.isEmpty()) {
        curl_easy_setopt(easy, CURLOPT_PROXY, "");  // direct, whatever the environment says
        return;
    }
    curl_easy_setopt(easy, CURLOPT_PROXY, proxy.Url.toUtf8().constData());
    // Our own bypass list has decided already; no_proxy in the environment must not.
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // curl takes whichever scheme the proxy offers: Basic, Digest, NTLM, Negotiate.
    curl_easy_setopt(easy, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_ANY));
    if (!proxy.User.isEmpty()) {
        curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, proxy.User.toUtf8().constData());
        curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, proxy.Password.toUtf8().constData());
    } else {
#ifdef _WIN32
        // No name given: the current Windows sign-in, through SSPI (NTLM or Negotiate).
        curl_easy_setopt(easy, CURLOPT_PROXYUSERPWD, ":");
#endif
    }
}

bool Tunnelled(const QString& url) {
    return url.startsWith(QLatin1String("https:"), Qt::CaseInsensitive);
}

TLegProxy ApplyFor(CURL* easy, const THttpProxy& proxy, const QString& url) {
    TLegProxy leg;
    leg.Refused = proxy.Error;
    const bool via = leg.Refused.isEmpty() && !proxy.Url.isEmpty();
    Apply(easy, via ? proxy : THttpProxy{});
    leg.Via = via;
    leg.Tunnelled = via && Tunnelled(url);
    leg.Used = via ? proxy.Url : QString();
    leg.CredentialsSent = via && !proxy.User.isEmpty();
    return leg;
}

THttpFailure FailedThroughProxy(CURL* easy, CURLcode code, THttpFailure direct) {
    long connectCode = 0;
    curl_easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &connectCode);
    if (connectCode == 407)
        return THttpFailure::ProxyAuth;
    // The tunnel was refused: the server was never reached, whatever the proxy's reason.
    if (connectCode >= 500)
        return THttpFailure::ProxyGateway;
    if (code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_PROXY)
        return THttpFailure::ProxyUnreachable;
    return direct;
}

THttpFailure StatusFromProxy(CURL* easy, int status, bool credentialsSent) {
    if (status == 407)
        return THttpFailure::ProxyAuth;
    // Some proxies (tinyproxy) refuse credentials with a 401 after their 407: the maker's
    // server asks for none, so a 401 after the proxy asked for them is the proxy's.
    long offered = 0;
    curl_easy_getinfo(easy, CURLINFO_PROXYAUTH_AVAIL, &offered);
    if (status == 401 && credentialsSent && offered != 0)
        return THttpFailure::ProxyAuth;
    if (status == 502 || status == 504)
        return THttpFailure::ProxyGateway;
    return THttpFailure::None;
}

}  // namespace qorvel::httpcli
