/*
 * Holds an Ed25519 key as its 32-byte seed and the public key derived from it, and rebuilds an
 * OpenSSL key object from the seed for each PEM export or signature. signVersionList first refuses
 * a list that already has any of its four trailer names. It then appends the catalogue hash, the
 * issue time and an optional expiry in the list's own line ending, signs all of that text and
 * appends the SIGNATURE line. readFile accepts only regular files, and replaceFile writes a fresh
 * temporary file and renames it over the target. writeKeyPair creates the private key exclusively
 * and then writes the .pub beside it through replaceFile.
 */
#include "ListSigner.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace qorvel::sign {

namespace {

using PKey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;
using Bio = std::unique_ptr<BIO, decltype(&BIO_free)>;

const unsigned char* bytes(std::string_view s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

// A new EVP_PKEY is built from the raw seed on each call; it is null when OpenSSL refuses the
// seed, and every caller checks for that.
PKey privateKey(const std::string& seed) {
    return PKey(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, bytes(seed), seed.size()),
                &EVP_PKEY_free);
}

// Sets the reason only when the caller passed somewhere to put it, and always returns false, so
// bool functions can `return fail(...)`.
bool fail(std::string* why, const std::string& text) {
    if (why)
        *why = text;
    return false;
}

// The list's lines at byte level: split at CR, LF, CR LF and "<br>", as the installer does.
std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        size_t next = 0;
        if (text[i] == '\n')
            next = i + 1;
        else if (text[i] == '\r')
            next = i + 1 < text.size() && text[i + 1] == '\n' ? i + 2 : i + 1;
        else if (text.substr(i, 4) == "<br>")
            next = i + 4;
        else
            continue;
        out.push_back(text.substr(start, i - start));
        start = next;
        // Setting i to next - 1 makes the loop's ++i land on the first byte after the break. For
        // "a\r\nb", the CR at 1 gives next 3, "a" is pushed, and i resumes at 3. Consecutive
        // breaks give empty lines, but a trailing break adds no empty last line, because start
        // then equals the size.
        i = next - 1;
    }
    if (start < text.size())
        out.push_back(text.substr(start));
    return out;
}

// True when the line starts with the name, compared case-insensitively on the line's side only,
// followed directly by '='. So "issued=x" matches "ISSUED", while "ISSUED" alone or "ISSUEDX=1"
// does not. The name must be given in upper case.
bool named(std::string_view line, std::string_view name) {
    if (line.size() <= name.size() || line[name.size()] != '=')
        return false;
    for (size_t i = 0; i < name.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(line[i])) != name[i])
            return false;
    return true;
}

}  // namespace

// The seed is 32 bytes from OpenSSL's random generator; the public key then comes from fromSeed.
std::optional<SigningKey> SigningKey::generate(std::string* why) {
    std::string seed(32, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(seed.data()), 32) != 1) {
        fail(why, "no random bytes for a key");
        return std::nullopt;
    }
    return fromSeed(seed);
}

// Any length other than 32 is refused. The public key is asked of OpenSSL, so a seed OpenSSL
// rejects also yields nullopt.
std::optional<SigningKey> SigningKey::fromSeed(std::string_view seed) {
    if (seed.size() != 32)
        return std::nullopt;
    SigningKey key;
    key.seed_ = std::string(seed);
    const PKey pkey = privateKey(key.seed_);
    size_t length = 32;
    key.public_.assign(32, '\0');
    if (!pkey ||
        EVP_PKEY_get_raw_public_key(
            pkey.get(), reinterpret_cast<unsigned char*>(key.public_.data()), &length) != 1)
        return std::nullopt;
    return key;
}

// The PEM is parsed with no passphrase supplied, and any key type other than Ed25519 is refused.
// Only its 32-byte raw seed is kept, so a loaded key and a generated one are stored the same way.
std::optional<SigningKey> SigningKey::fromPem(std::string_view pem, std::string* why) {
    const Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
    const PKey pkey(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr,
                    &EVP_PKEY_free);
    if (!pkey || EVP_PKEY_id(pkey.get()) != EVP_PKEY_ED25519) {
        fail(why, "not an Ed25519 private key in PEM form");
        return std::nullopt;
    }
    std::string seed(32, '\0');
    size_t length = 32;
    if (EVP_PKEY_get_raw_private_key(pkey.get(), reinterpret_cast<unsigned char*>(seed.data()),
                                     &length) != 1 ||
        length != 32) {
        fail(why, "cannot read the private key");
        return std::nullopt;
    }
    return fromSeed(seed);
}

// Written unencrypted (no cipher). Any failure returns an empty string, which writeKeyPair treats
// as an error.
std::string SigningKey::pem() const {
    const PKey pkey = privateKey(seed_);
    const Bio bio(BIO_new(BIO_s_mem()), &BIO_free);
    if (!pkey || !bio ||
        PEM_write_bio_PrivateKey(bio.get(), pkey.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return {};
    char* data = nullptr;
    // The pointer refers to the BIO's own buffer, so the text is copied out before the BIO is
    // freed on return.
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<size_t>(size));
}

std::string SigningKey::publicKey() const {
    return public_;
}

// A one-shot EVP_DigestSign with no digest named, as Ed25519 requires. Any failure gives an empty
// string, so callers check for 64 bytes.
std::string SigningKey::sign(std::string_view message) const {
    const PKey pkey = privateKey(seed_);
    const MdCtx ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    std::string signature(64, '\0');
    size_t length = signature.size();
    if (!pkey || !ctx ||
        EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1 ||
        EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       bytes(message), message.size()) != 1 ||
        length != 64)
        return {};
    return signature;
}

// Four characters for each started group of 3 bytes, plus one for the NUL that EVP_EncodeBlock
// writes; the resize drops it. 32 bytes give 4*11+1 = 45, and n is 44.
std::string base64(std::string_view data) {
    std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes(data),
                                  static_cast<int>(data.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

// Lowercase hex, high nibble first, two characters per byte: 64 characters for SHA-256.
std::string sha256Hex(std::string_view data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr);
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

// Broken down in UTC. The 20 characters plus NUL fit in 32 for four-digit years.
std::string issuedText(std::time_t time) {
    std::tm utc{};
    gmtime_r(&time, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

std::optional<std::string> signVersionList(const SigningKey& key, std::string_view versionList,
                                           std::string_view catalogue, std::string_view issued,
                                           std::string* why, std::string_view expires) {
    // The check comes before anything is appended, so a signed list never carries a second trailer
    // of the same name.
    for (std::string_view line : lines(versionList)) {
        for (std::string_view name : {"CATALOGUE_SHA256", "ISSUED", "EXPIRES", "SIGNATURE"}) {
            if (named(line, name)) {
                fail(why, "the version list already has a " + std::string(name) + " line");
                return std::nullopt;
            }
        }
    }
    // The list's own line end; the maker's server joins its lines with "<br>".
    std::string end = "\r\n";
    // CR LF anywhere wins; otherwise LF, then "<br>". A list with no break at all keeps CR LF. For
    // "a\nb" the end is "\n".
    if (versionList.find("\r\n") == std::string_view::npos) {
        if (versionList.find('\n') != std::string_view::npos)
            end = "\n";
        else if (versionList.find("<br>") != std::string_view::npos)
            end = "<br>";
    }
    // A list already ending in a break gets no extra break before the trailer, and its result ends
    // with a break after SIGNATURE. Otherwise the result ends right after the signature text.
    const bool endsInBreak =
        versionList.ends_with('\n') || versionList.ends_with('\r') || versionList.ends_with("<br>");
    std::string text(versionList);
    if (!text.empty() && !endsInBreak)
        text += end;
    text += "CATALOGUE_SHA256=" + sha256Hex(catalogue) + end;
    text += "ISSUED=" + std::string(issued) + end;
    if (!expires.empty())
        text += "EXPIRES=" + std::string(expires) + end;
    // The signature covers the list and the appended lines, up to and including the line end after
    // the last; the SIGNATURE line itself is not covered.
    const std::string signature = key.sign(text);
    if (signature.size() != 64) {
        fail(why, "signing failed");
        return std::nullopt;
    }
    text += "SIGNATURE=ed25519:" + base64(signature);
    if (endsInBreak)
        text += end;
    return text;
}

// O_EXCL makes an existing private key file an error rather than overwriting it. A failed write
// removes the new file. A failure writing the .pub returns false with the private key file already
// in place.
bool writeKeyPair(const SigningKey& key, const std::filesystem::path& file, std::string* why) {
    const std::string pem = key.pem();
    if (pem.empty())
        return fail(why, "cannot encode the private key");
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return fail(why, file.string() + ": " + std::strerror(errno));
    // The mode asked for may be narrowed by the umask, never widened; make sure of it.
    bool ok = ::fchmod(fd, 0600) == 0 &&
              ::write(fd, pem.data(), pem.size()) == static_cast<ssize_t>(pem.size());
    // close is evaluated first, so the descriptor is closed even when fchmod or write failed.
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        std::filesystem::remove(file);
        return fail(why, file.string() + ": cannot write the key");
    }
    std::filesystem::path pub = file;
    pub += ".pub";
    if (!replaceFile(pub, base64(key.publicKey()) + "\n", why))
        return false;
    return true;
}

// Prefixes the file name to fromPem's reason; readFile's own reasons already carry it.
std::optional<SigningKey> readKeyFile(const std::filesystem::path& file, std::string* why) {
    const auto pem = readFile(file, why);
    if (!pem)
        return std::nullopt;
    auto key = SigningKey::fromPem(*pem, why);
    if (!key && why)
        *why = file.string() + ": " + *why;
    return key;
}

std::optional<std::string> readFile(const std::filesystem::path& file, std::string* why) {
    // Non-blocking, so that a FIFO never waits for a writer; the type is checked on what
    // was opened.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        fail(why, file.string() + ": " + std::strerror(errno));
        return std::nullopt;
    }
    // fstat runs on the descriptor, so the type checked is that of the very file about to be read.
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        fail(why, file.string() + ": not a regular file");
        return std::nullopt;
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        // Reads until end of file and retries on EINTR. Any other error drops the text read so
        // far.
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            fail(why, file.string() + ": " + std::strerror(errno));
            ::close(fd);
            return std::nullopt;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return text;
}

// The temporary name is the file's name plus ".part", so a leftover from an earlier run is
// unlinked first.
bool replaceFile(const std::filesystem::path& file, std::string_view data, std::string* why) {
    std::filesystem::path temp = file;
    temp += ".part";
    // Whatever stands under the temporary name, a planted link included, goes as a name;
    // then the file is made afresh, never opened through a link.
    if (::unlink(temp.c_str()) != 0 && errno != ENOENT)
        return fail(why, temp.string() + ": " + std::strerror(errno));
    const int fd =
        ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0)
        return fail(why, temp.string() + ": " + std::strerror(errno));
    bool ok = true;
    // Loops over short writes. A write of 0 counts as failure, so the loop cannot spin.
    for (size_t done = 0; ok && done < data.size();) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        done += ok ? static_cast<size_t>(n) : 0;
    }
    // fsync comes before the rename so the data is on disk before the name points at it. The order
    // of && keeps fsync and close running even after a failed write.
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    std::error_code ec;
    if (!ok) {
        std::filesystem::remove(temp, ec);
        return fail(why, temp.string() + ": cannot be written");
    }
    // A rename within one directory replaces an existing target in one step on POSIX.
    std::filesystem::rename(temp, file, ec);
    if (ec) {
        std::filesystem::remove(temp, ec);
        return fail(why, file.string() + ": " + ec.message());
    }
    return true;
}

}  // namespace qorvel::sign
