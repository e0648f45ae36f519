#pragma once

// The keys documents' tests make their documents here: keys from fixed seeds, a document's
// body from its parts with the signature lines of the keys given, and a chain served from
// memory with three rotations.
#include <QByteArray>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ListSigner.h"
#include "installer/list/KeysChain.h"
#include "installer/list/KeysDocument.h"

namespace keys_test {

using qorvel::sign::SigningKey;

inline const SigningKey& Key(char seed) {
    static std::map<char, SigningKey> keys;
    auto found = keys.find(seed);
    if (found == keys.end())
        found = keys.emplace(seed, *SigningKey::fromSeed(std::string(32, seed))).first;
    return found->second;
}
inline std::string Pub(char seed) {
    return qorvel::sign::base64(Key(seed).publicKey());
}
inline QByteArray Raw(char seed) {
    return QByteArray::fromStdString(Key(seed).publicKey());
}
inline std::string At(long secondsFromNow) {
    return qorvel::sign::issuedText(std::time(nullptr) + secondsFromNow);
}
inline constexpr long Year = 365L * 24 * 3600;

// The generator: a document's body from its parts, and the signature lines of `signers`.
struct Doc {
    int version = 1;
    std::string roots = "RS";  // key seeds
    int threshold = 2;
    std::string release = "a";  // key seeds, each valid a year unless in `expired`
    std::string signers = "RS";
    std::string expires = At(Year);
    std::string expired = "";  // release keys that have expired
};
inline std::string Body(const Doc& d) {
    std::string body = "VERSION=" + std::to_string(d.version) + "\nEXPIRES=" + d.expires +
                       "\nTHRESHOLD=" + std::to_string(d.threshold) + "\n";
    for (char r : d.roots)
        body += "ROOT=" + Pub(r) + "\n";
    for (char k : d.release)
        body += "RELEASE=" + Pub(k) + " " +
                (d.expired.find(k) != std::string::npos ? At(-7200) : At(Year)) + "\n";
    return body;
}
inline std::string SignatureLine(char signer, const std::string& body) {
    return "SIGNATURE=" + KeyIdText(Raw(signer)).toStdString() + " " +
           qorvel::sign::base64(Key(signer).sign(body)) + "\n";
}
inline QByteArray Make(const Doc& d) {
    const std::string body = Body(d);
    std::string text = body;
    for (char s : d.signers)
        text += SignatureLine(s, body);
    return QByteArray::fromStdString(text);
}

// The chain as a server serves it: keys/<N>.txt for each N given, "not found" for the rest.
struct Served {
    std::map<int, QByteArray> documents;
    std::vector<int> asked;
    int failAt = 0;  // a version answered with a server error

    TKeysFetch fetch() {
        return [this](int version) {
            asked.push_back(version);
            TKeysFetchAnswer answer;
            if (version == failAt)
                answer.Error = QStringLiteral("keys/%1.txt: 500").arg(version);
            else if (documents.count(version))
                answer.Body = documents[version];
            else
                answer.NotFound = true;
            return answer;
        };
    }
};

// Three rotations after version 1 (roots R, S, threshold 2; release key a): 2 adds the release
// key b, 3 replaces the roots by T, U, V (threshold 2), signed by R, S and two of the new
// ones, 4 revokes a.
inline Served ThreeRotations() {
    Served served;
    served.documents[1] = Make({});
    served.documents[2] = Make({.version = 2, .release = "ab"});
    served.documents[3] = Make({.version = 3, .roots = "TUV", .release = "ab", .signers = "RSTU"});
    served.documents[4] = Make({.version = 4, .roots = "TUV", .release = "b", .signers = "UV"});
    return served;
}

inline TRootTrust FirstRoots() {
    return {.Roots = {Raw('R'), Raw('S')}, .Threshold = 2, .Version = 1};
}

}  // namespace keys_test
