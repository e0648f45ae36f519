#pragma once

// The values the HTTP client and its proxy handling share, apart from the client itself.

#include <QString>

// Why the last request failed, for a caller that explains it in its own words; the technical
// detail stays in ReasonPhrase.
enum class THttpFailure {
    None,          // it ended with a status (StatusCode says which)
    Aborted,       // Abort, or the application is ending
    Silence,       // nothing arrived for SilenceLimitMs
    TooSlow,       // less than MinSpeed bytes a second over MinSpeedWindowMs
    TooLarge,      // the body passed MaxBodySize
    Redirections,  // more than MaxRedirections
    Write,         // the stream refused the data
    Refused,       // the server did not take the connection
    UnknownHost,   // the server's name did not resolve
    ClosedEarly,   // the line closed before the whole response came
    TimedOut,      // the connection or the transfer ran out of time
    BadAddress,    // an address that cannot be asked (malformed, not http or https)
    Tls,           // no secure connection (handshake, certificate)
    Connection,    // any other failure of the line
    // Through a proxy (ProxyUsed names it):
    ProxyUnreachable,  // the proxy did not take the connection or its name did not resolve
    ProxyAuth,         // the proxy asked for credentials (407) and had none, or refused them
    ProxyGateway,      // the proxy could not reach the server (502 or 504 from the proxy)
    ProxySetting,      // the proxy configuration cannot be read; ReasonPhrase says why
};

// The proxy of one request: Url empty means direct. The credentials live in memory only.
struct THttpProxy {
    QString Url;  // "http://host:port"
    QString User;
    QString Password;
    QString Error;  // the configuration was refused: the request fails with this reason
};
