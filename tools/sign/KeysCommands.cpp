/*
 * Implements the keys-init, keys-next, keys-sign and keys-publish subcommands, which
 * runKeysCommand dispatches by name. Init and next build a document from command-line options and
 * write its text via Body only after it parses back as a draft. Sign appends SIGNATURE lines to a
 * draft's raw text. Publish copies a document into a folder as <version>.txt once the previous
 * roots and its own roots have each reached their thresholds. Usage errors return 64, other
 * failures 1.
 */
#include "KeysCommands.h"

#include <QByteArray>
#include <QDateTime>
#include <ctime>
#include <filesystem>
#include <iostream>

#include "ListSigner.h"
#include "installer/list/KeysDocument.h"
#include "installer/list/SignedDocument.h"
#include "platform/Ed25519.h"

namespace fs = std::filesystem;

namespace qorvel::sign {

const char* const kKeysUsage =
    "       qorvel-sign keys-init [--expires TIME] [--threshold N] --root PUBKEY...\n"
    "                  [--release PUBKEY --until TIME]... DRAFT\n"
    "         writes keys document 1, unsigned, to DRAFT\n"
    "       qorvel-sign keys-next [--expires TIME] [--threshold N] [--root PUBKEY]...\n"
    "                  [--release PUBKEY --until TIME]... [--revoke PUBKEY]... CURRENT DRAFT\n"
    "         writes the version after the keys document CURRENT, unsigned: release keys\n"
    "         added or revoked, the roots replaced when --root is given (then --threshold too)\n"
    "       qorvel-sign keys-sign DOCUMENT ROOTKEYFILE...\n"
    "         adds a SIGNATURE line for each root key (a key that signed already is skipped)\n"
    "       qorvel-sign keys-publish (PREVIOUS | --roots PUBKEY,... --threshold N) DOCUMENT "
    "FOLDER\n"
    "         writes DOCUMENT to FOLDER/<version>.txt once it carries enough signatures by the\n"
    "         previous roots (those of PREVIOUS, or the ones given) and by its own\n"
    "       --expires defaults to a year from now; TIME is yyyy-mm-ddThh:mm:ssZ (UTC)\n";

namespace {

// 64 marks a command-line mistake, and the full keys usage text follows the problem.
int usage(const std::string& problem) {
    std::cerr << "qorvel-sign: " << problem << "\n" << kKeysUsage;
    return 64;
}

int failed(const std::string& why) {
    std::cerr << "qorvel-sign: " << why << "\n";
    return 1;
}

// The view borrows the string's bytes without copying, so `text` must outlive every use of the
// view.
QByteArrayView View(const std::string& text) {
    return QByteArrayView(text.data(), static_cast<qsizetype>(text.size()));
}

// A .pub file or the base64 key itself; nullopt with the reason.
std::optional<QByteArray> PublicKey(const std::string& given, std::string* why) {
    // An argument naming an existing regular file is read as a .pub file; any other argument is
    // taken as the base64 key itself. Trimming lets a trailing newline in the file pass.
    std::string text = given;
    std::error_code ec;
    if (fs::is_regular_file(given, ec)) {
        const auto read = readFile(given, why);
        if (!read)
            return std::nullopt;
        text = *read;
    }
    const QByteArray key = QByteArray::fromBase64(QByteArray::fromStdString(text).trimmed());
    if (const auto check = qorvel::CheckEd25519PublicKey(key);
        check != qorvel::TEd25519Key::Usable) {
        *why = given + ": the public key is unusable: " + qorvel::Ed25519KeyProblem(check);
        return std::nullopt;
    }
    return key;
}

std::optional<TKeysDocument> ReadDocument(const std::string& file, bool draft, std::string* why) {
    const auto bytes = readFile(file, why);
    if (!bytes)
        return std::nullopt;
    // `draft` is passed straight through: Next and Publish read final documents with false, while
    // Sign reads drafts with true.
    const TKeysRead read = ReadKeysDocument(View(*bytes), draft);
    if (!read.Document) {
        *why = file + ": " + read.Detail().toStdString();
        return std::nullopt;
    }
    return read.Document;
}

// Renders the canonical unsigned text in this order: VERSION, EXPIRES, THRESHOLD, then one ROOT
// line per root and one "RELEASE=key expiry" line per release key. A version-2 document with one
// root and no release keys gives four lines. Signatures are never written here.
std::string Body(const TKeysDocument& d) {
    std::string body = "VERSION=" + std::to_string(d.Version) +
                       "\nEXPIRES=" + IssuedText(d.Expires).toStdString() +
                       "\nTHRESHOLD=" + std::to_string(d.Threshold) + "\n";
    for (const QByteArray& root : d.Roots)
        body += "ROOT=" + root.toBase64().toStdString() + "\n";
    for (const TReleaseKey& key : d.ReleaseKeys)
        body += "RELEASE=" + key.Key.toBase64().toStdString() + " " +
                IssuedText(key.Expires).toStdString() + "\n";
    return body;
}

// The options of keys-init and keys-next, applied to `d`; the rest of `args` is left.
int ApplyOptions(std::vector<std::string>& args, TKeysDocument& d, bool first) {
    std::string why;
    QList<QByteArray> roots;
    bool thresholdGiven = false;
    // Reset on every call, including keys-next, so the previous expiry is not carried over;
    // without --expires, a new one a year from now applies.
    d.Expires = QDateTime::currentDateTimeUtc().addDays(365);
    // Options are consumed in pairs while the first argument starts with "--", and the loop stops
    // at the first positional argument. Next strips CURRENT and DRAFT beforehand, so any leftover
    // argument there is an error.
    while (!args.empty() && args[0].starts_with("--")) {
        const std::string option = args[0];
        if (args.size() < 2)
            return usage(option + " takes a value");
        const std::string value = args[1];
        args.erase(args.begin(), args.begin() + 2);
        if (option == "--expires") {
            const auto time = ParseIssued(View(value));
            if (!time)
                return usage("--expires takes yyyy-mm-ddThh:mm:ssZ, got " + value);
            d.Expires = *time;
        } else if (option == "--threshold") {
            d.Threshold = std::atoi(value.c_str());
            thresholdGiven = true;
        } else if (option == "--root") {
            const auto key = PublicKey(value, &why);
            if (!key)
                return failed(why);
            roots.append(*key);
        } else if (option == "--release") {
            const auto key = PublicKey(value, &why);
            if (!key)
                return failed(why);
            // --until must come directly after the key value of --release, as its own pair.
            if (args.size() < 2 || args[0] != "--until")
                return usage("--release is followed by --until TIME");
            const auto until = ParseIssued(View(args[1]));
            if (!until)
                return usage("--until takes yyyy-mm-ddThh:mm:ssZ, got " + args[1]);
            args.erase(args.begin(), args.begin() + 2);
            for (const TReleaseKey& known : d.ReleaseKeys)
                if (known.Key == *key)
                    return usage(value + " is a release key already");
            d.ReleaseKeys.append({*key, *until});
        } else if (option == "--revoke") {
            const auto key = PublicKey(value, &why);
            if (!key)
                return failed(why);
            const qsizetype before = d.ReleaseKeys.size();
            // Revoking removes every entry with that key, and it fails when nothing was removed.
            d.ReleaseKeys.removeIf([&key](const TReleaseKey& k) { return k.Key == *key; });
            if (d.ReleaseKeys.size() == before)
                return failed(value + " is no release key of this document");
        } else {
            return usage("unknown option " + option);
        }
    }
    // Given roots replace the whole list. keys-next insists on --threshold with them, so an old
    // threshold is not applied to a different set of roots.
    if (!roots.isEmpty()) {
        if (!first && !thresholdGiven)
            return usage("new roots need --threshold");
        d.Roots = roots;
    } else if (first) {
        return usage("keys-init needs --root");
    }
    // keys-init without --threshold requires just one root signature.
    if (first && !thresholdGiven)
        d.Threshold = 1;
    // A threshold outside 1 to the number of roots is rejected. With 3 roots, 4 is refused, and a
    // non-numeric value parses as 0 and is refused too.
    if (d.Threshold < 1 || d.Threshold > d.Roots.size())
        return usage("--threshold must be from 1 to the number of roots");
    return 0;
}

int WriteDraft(const TKeysDocument& d, const std::string& file) {
    const std::string body = Body(d);
    // What is written reads back as it was meant.
    if (!ReadKeysDocument(View(body), true).Document)
        return failed("the document would be invalid: " +
                      ReadKeysDocument(View(body), true).Detail().toStdString());
    std::string why;
    if (!replaceFile(file, body, &why))
        return failed(why);
    std::cout << file << ": keys document " << d.Version << ", unsigned\n";
    return 0;
}

int Init(std::vector<std::string> args) {
    TKeysDocument d;
    d.Version = 1;
    if (const int problem = ApplyOptions(args, d, true))
        return problem;
    if (args.size() != 1)
        return usage("keys-init takes the options and DRAFT");
    return WriteDraft(d, args[0]);
}

int Next(std::vector<std::string> args) {
    std::string why;
    // The current document comes last but one; the options before it.
    if (args.size() < 2)
        return usage("keys-next takes CURRENT DRAFT");
    // The last two arguments are positional, and everything before them is options.
    const std::string current = args[args.size() - 2], draft = args.back();
    args.resize(args.size() - 2);
    auto d = ReadDocument(current, false, &why);
    if (!d)
        return failed(why);
    // The version moves up by one and the old signatures are dropped. Roots and release keys carry
    // over unless options change them.
    d->Version += 1;
    d->Signatures.clear();
    if (const int problem = ApplyOptions(args, *d, false))
        return problem;
    if (!args.empty())
        return usage("keys-next: unexpected " + args[0]);
    return WriteDraft(*d, draft);
}

int Sign(const std::vector<std::string>& args) {
    if (args.size() < 2)
        return usage("keys-sign takes DOCUMENT ROOTKEYFILE...");
    std::string why;
    auto text = readFile(args[0], &why);
    // The raw text is kept so that SIGNATURE lines are appended to the file as it stands, rather
    // than to a re-rendered body.
    const auto d = text ? ReadDocument(args[0], true, &why) : std::nullopt;
    if (!d)
        return failed(why);
    for (size_t i = 1; i < args.size(); ++i) {
        const auto key = readKeyFile(args[i], &why);
        if (!key)
            return failed(why);
        const QByteArray pub = QByteArray::fromStdString(key->publicKey());
        const QByteArray id = KeyId(pub);
        bool signedAlready = false;
        // A key is skipped when any existing signature already has its key id, so running
        // keys-sign twice adds no duplicates.
        for (const TKeySignature& s : d->Signatures)
            signedAlready = signedAlready || s.KeyId == id;
        if (signedAlready) {
            std::cerr << "qorvel-sign: " << args[i] << " has signed already\n";
            continue;
        }
        // A key outside the document's roots only draws a note, because publishing also needs
        // signatures by the previous document's roots.
        if (!d->Roots.contains(pub))
            std::cerr << "qorvel-sign: note: " << args[i]
                      << " is no root of this document (it may be one of the previous)\n";
        *text += "SIGNATURE=" + id.toHex().toStdString() + " " +
                 base64(key->sign(d->SignedBytes.toStdString())) + "\n";
    }
    if (!replaceFile(args[0], *text, &why))
        return failed(why);
    return 0;
}

int Publish(std::vector<std::string> args) {
    std::string why;
    QList<QByteArray> previousRoots;
    int previousThreshold = 0, expected = 0;
    // With explicit roots and a threshold, there is no version check because `expected` stays 0.
    // With a previous document, the new one must be exactly its version plus one.
    if (!args.empty() && args[0] == "--roots") {
        if (args.size() < 4 || args[2] != "--threshold")
            return usage("--roots PUBKEY,... is followed by --threshold N");
        for (const QByteArray& part : QByteArray::fromStdString(args[1]).split(',')) {
            const auto key = PublicKey(part.trimmed().toStdString(), &why);
            if (!key)
                return failed(why);
            previousRoots.append(*key);
        }
        previousThreshold = std::atoi(args[3].c_str());
        args.erase(args.begin(), args.begin() + 4);
    } else if (!args.empty()) {
        const auto previous = ReadDocument(args[0], false, &why);
        if (!previous)
            return failed(why);
        previousRoots = previous->Roots;
        previousThreshold = previous->Threshold;
        expected = previous->Version + 1;
        args.erase(args.begin());
    }
    // A threshold below 1 catches both a missing previous source and a non-numeric --threshold,
    // which atoi turns into 0.
    if (args.size() != 2 || previousThreshold < 1)
        return usage(
            "keys-publish takes (PREVIOUS | --roots PUBKEY,... --threshold N) DOCUMENT "
            "FOLDER");
    const auto bytes = readFile(args[0], &why);
    const auto d = bytes ? ReadDocument(args[0], false, &why) : std::nullopt;
    if (!d)
        return failed(why);
    if (expected != 0 && d->Version != expected)
        return failed("the document is version " + std::to_string(d->Version) + "; after the " +
                      "previous one comes " + std::to_string(expected));
    // Both checks must pass: the previous roots vouch for the change of keys, and the document's
    // own roots vouch for the document itself.
    const int byPrevious = CountRootSignatures(*d, previousRoots);
    if (byPrevious < previousThreshold)
        return failed("the previous roots would not vouch for it: " + std::to_string(byPrevious) +
                      " of " + std::to_string(previousThreshold) + " signatures");
    const int byOwn = CountRootSignatures(*d, d->Roots);
    if (byOwn < d->Threshold)
        return failed("its own roots would not vouch for it: " + std::to_string(byOwn) + " of " +
                      std::to_string(d->Threshold) + " signatures");
    if (d->Expires < QDateTime::currentDateTimeUtc())
        return failed("the document has expired");
    const fs::path target = fs::path(args[1]) / (std::to_string(d->Version) + ".txt");
    std::error_code ec;
    // An existing file with identical bytes is simply rewritten, so publishing again succeeds.
    // Different content under the same version is refused.
    if (fs::exists(target, ec)) {
        const auto there = readFile(target, &why);
        if (!there || *there != *bytes)
            return failed(target.string() +
                          " holds another document: a published version is "
                          "never replaced");
    }
    if (!replaceFile(target, *bytes, &why))
        return failed(why);
    std::cout << target.string() << "\n";
    return 0;
}

}  // namespace

// Returns -1 for a command it does not know, which no subcommand returns, so the caller can tell
// it apart.
int runKeysCommand(const std::string& command, std::vector<std::string> args) {
    if (command == "keys-init")
        return Init(std::move(args));
    if (command == "keys-next")
        return Next(std::move(args));
    if (command == "keys-sign")
        return Sign(args);
    if (command == "keys-publish")
        return Publish(std::move(args));
    return -1;
}

}  // namespace qorvel::sign
