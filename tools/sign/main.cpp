// qorvel-sign: the maker's tool for signed version lists. Makes a key pair, appends the
// catalogue's hash, the time and the signature to a version list, and checks a signed pair
// exactly as the installer does.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <ctime>
#include <iostream>
#include <string>
#include <vector>

#include "KeysCommands.h"
#include "ListSigner.h"
#include "installer/list/SignedDocument.h"
#include "platform/Ed25519.h"

namespace fs = std::filesystem;
using namespace qorvel::sign;

namespace {

// Ends with a heading that kKeysUsage's lines follow, so both are always printed together.
const char* const kUsage =
    "usage: qorvel-sign keygen KEYFILE\n"
    "         writes the private key to KEYFILE (PEM, readable by its owner only) and the\n"
    "         public key to KEYFILE.pub (base64, the form settings.ini TrustedKeys takes)\n"
    "       qorvel-sign sign [--issued TIME] [--expires TIME] KEYFILE VERSIONLIST CATALOGUE\n"
    "         appends CATALOGUE_SHA256, ISSUED (now unless given), EXPIRES (when given) and\n"
    "         SIGNATURE to VERSIONLIST; TIME is yyyy-mm-ddThh:mm:ssZ (UTC)\n"
    "       qorvel-sign verify PUBKEY VERSIONLIST CATALOGUE\n"
    "         checks the pair as the installer does; PUBKEY is a .pub file or the key itself\n"
    "exit status: 0 done (verify: good), 1 failed (verify: refused), 64 bad arguments\n"
    "The maker's keys documents (keys/<N>.txt beside the version list):\n";

// Exit status 64 is for bad arguments, as the usage text states; failed returns 1.
int usage(const std::string& problem) {
    std::cerr << "qorvel-sign: " << problem << "\n" << kUsage << kKeysUsage;
    return 64;
}

int failed(const std::string& why) {
    std::cerr << "qorvel-sign: " << why << "\n";
    return 1;
}

int keygen(const fs::path& file) {
    std::string why;
    const auto key = SigningKey::generate(&why);
    if (!key || !writeKeyPair(*key, file, &why))
        return failed(why);
    std::cout << base64(key->publicKey()) << "\n";
    return 0;
}

// Options must come first, each followed by its time, and each time is checked with ParseIssued. A
// repeated option keeps its last value, so "--issued A --issued B" uses B.
int sign(std::vector<std::string> args) {
    std::string issued = issuedText(std::time(nullptr));
    std::string expires;
    while (args.size() >= 2 && (args[0] == "--issued" || args[0] == "--expires")) {
        const std::string& time = args[1];
        if (!ParseIssued(QByteArrayView(time.data(), static_cast<qsizetype>(time.size()))))
            return usage(args[0] + " takes yyyy-mm-ddThh:mm:ssZ, got " + time);
        (args[0] == "--issued" ? issued : expires) = time;
        args.erase(args.begin(), args.begin() + 2);
    }
    // A plain string comparison orders times correctly, because both are in the fixed-width
    // yyyy-mm-ddThh:mm:ssZ form, whose text order is time order.
    if (!expires.empty() && expires <= issued)
        return usage("--expires must be later than the issue time " + issued);
    if (args.size() != 3)
        return usage("sign takes KEYFILE VERSIONLIST CATALOGUE");
    std::string why;
    const auto key = readKeyFile(args[0], &why);
    if (!key)
        return failed(why);
    const auto list = readFile(args[1], &why);
    // The catalogue is read only when the list was read. A failed list leaves its reason in why
    // and catalogue empty, so one check covers both.
    const auto catalogue = list ? readFile(args[2], &why) : std::nullopt;
    if (!catalogue)
        return failed(why);
    const auto signedList = signVersionList(*key, *list, *catalogue, issued, &why, expires);
    if (!signedList)
        return failed(args[1] + ": " + why);
    // The list is rewritten in place through a temporary file and a rename.
    if (!replaceFile(args[1], *signedList, &why))
        return failed(why);
    return 0;
}

int verify(const std::vector<std::string>& args) {
    if (args.size() != 3)
        return usage("verify takes PUBKEY VERSIONLIST CATALOGUE");
    std::string why;
    std::string keyText = args[0];
    std::error_code ec;
    // The argument is read as a file only when it is a regular file. Otherwise, including when the
    // check itself errs, the argument is taken as the key text.
    if (fs::is_regular_file(args[0], ec)) {
        const auto read = readFile(args[0], &why);
        if (!read)
            return failed(why);
        keyText = *read;
    }
    const auto list = readFile(args[1], &why);
    const auto catalogue = list ? readFile(args[2], &why) : std::nullopt;
    if (!catalogue)
        return failed(why);
    // Trimming removes surrounding whitespace, such as the .pub file's trailing newline, before
    // base64 decoding. The result is a single trusted key, checked for use before verification.
    const QList<QByteArray> keys{
        QByteArray::fromBase64(QByteArray::fromStdString(keyText).trimmed())};
    if (const auto check = qorvel::CheckEd25519PublicKey(keys.front());
        check != qorvel::TEd25519Key::Usable)
        return failed(std::string("the public key is unusable: ") +
                      qorvel::Ed25519KeyProblem(check));
    // Uses the installer's own verification, with an empty NewestSeen and the current UTC time.
    const TListVerdict verdict = VerifySignedList({.VersionList = QByteArrayView(*list),
                                                   .Catalogue = QByteArrayView(*catalogue),
                                                   .TrustedKeys = keys,
                                                   .NewestSeen = {},
                                                   .Now = QDateTime::currentDateTimeUtc()});
    if (!verdict.Accepted())
        return failed(verdict.Detail().toStdString());
    std::cout << "good: issued " << IssuedText(verdict.Issued).toStdString();
    if (verdict.Expires.isValid())
        std::cout << ", expires " << IssuedText(verdict.Expires).toStdString();
    std::cout << "\n";
    return 0;
}

}  // namespace

// Built-in commands are tried first, then runKeysCommand, whose negative result means the command
// is not one of its own.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty())
        return usage("no command");
    const std::string command = args.front();
    args.erase(args.begin());
    if (command == "--help" || command == "-h") {
        std::cout << kUsage << kKeysUsage;
        return 0;
    }
    if (command == "keygen")
        return args.size() == 1 ? keygen(args[0]) : usage("keygen takes KEYFILE");
    if (command == "sign")
        return sign(args);
    if (command == "verify")
        return verify(args);
    if (const int done = runKeysCommand(command, args); done >= 0)
        return done;
    return usage("unknown command " + command);
}
