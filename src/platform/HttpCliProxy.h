#pragma once

// What THttpCli's transfers make of curl's answers: the kind of a failed transfer, the proxy
// options of one request and what a failure through a proxy means. Internal to the client.

#include <curl/curl.h>

#include <QString>

#include "platform/HttpTypes.h"

namespace qorvel::httpcli {

// The kind of a failed transfer without a proxy, for a reason the user can read.
THttpFailure KindOfFailure(CURLcode code);

// Sets the proxy options of `easy` for a request to `url`: through `proxy.Url`, or direct
// whatever the environment says when it is empty.
void Apply(CURL* easy, const THttpProxy& proxy);

// The proxy of one leg (the first address or a redirection), as ApplyFor chose it.
struct TLegProxy {
    bool Via = false;        // through a proxy
    bool Tunnelled = false;  // https through it: every status after the tunnel is the server's
    QString Refused;         // the configuration was refused: the request fails with this
    QString Used;            // the proxy's address when the leg goes through one
    bool CredentialsSent = false;
};

// Applies `proxy`, the choice made for `url`, to `easy`.
TLegProxy ApplyFor(CURL* easy, const THttpProxy& proxy, const QString& url);

// Whether a request to `url` through a proxy is tunnelled (https): then the proxy answers
// only the tunnel, and every status after it is the server's.
bool Tunnelled(const QString& url);

// The kind of a transfer through a proxy that failed with `code`; `direct` is what it would
// be without one.
THttpFailure FailedThroughProxy(CURL* easy, CURLcode code, THttpFailure direct);

// The kind of a final status that a proxy itself gave to a plain request (not tunnelled);
// None for a status that is the server's. `credentialsSent`: the request offered some.
THttpFailure StatusFromProxy(CURL* easy, int status, bool credentialsSent);

}  // namespace qorvel::httpcli
