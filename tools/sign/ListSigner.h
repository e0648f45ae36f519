#pragma once

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The maker's side of signed version lists, without Qt: Ed25519 keys (libcrypto) and the
// three lines appended to a version list. Used by qorvel-sign, the demo server and tests.
namespace qorvel::sign {

class SigningKey {
public:
    static std::optional<SigningKey> generate(std::string* why);
    static std::optional<SigningKey> fromSeed(std::string_view seed);  // 32 bytes
    // A PKCS#8 PEM private key, as `keygen` writes it (and `openssl genpkey -algorithm
    // ed25519` too).
    static std::optional<SigningKey> fromPem(std::string_view pem, std::string* why);

    std::string pem() const;
    std::string publicKey() const;                     // raw 32 bytes
    std::string sign(std::string_view message) const;  // raw 64 bytes

private:
    std::string seed_;
    std::string public_;
};

std::string base64(std::string_view bytes);
std::string sha256Hex(std::string_view bytes);
// yyyy-mm-ddThh:mm:ssZ
std::string issuedText(std::time_t time);

// The version list followed by CATALOGUE_SHA256, ISSUED, EXPIRES (when `expires` is not
// empty) and SIGNATURE lines, with the line ends the list already uses. nullopt when the list
// already holds one of those names.
std::optional<std::string> signVersionList(const SigningKey& key, std::string_view versionList,
                                           std::string_view catalogue, std::string_view issued,
                                           std::string* why, std::string_view expires = {});

// Writes the private key (readable by its owner only; an existing file is never replaced)
// and, beside it as <file>.pub, the public key as one line of base64.
bool writeKeyPair(const SigningKey& key, const std::filesystem::path& file, std::string* why);
std::optional<SigningKey> readKeyFile(const std::filesystem::path& file, std::string* why);

// A regular file only (a link to one is followed); a folder, a device or a failed read is
// an error, never empty text.
std::optional<std::string> readFile(const std::filesystem::path& file, std::string* why);
// Through a temporary file beside it, made afresh without following a link planted under
// its name, and a rename.
bool replaceFile(const std::filesystem::path& file, std::string_view bytes, std::string* why);

}  // namespace qorvel::sign
