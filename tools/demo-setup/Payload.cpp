/*
 * Packs a SetupPayload into a setup executable and reads it back. serializePayload writes one
 * name=value line per field and parsePayload reads them. writePackage copies the program without
 * any payload it already carries, then appends the new text and a trailer; readPackage finds the
 * text again through that trailer. The trailer is the text's byte length in eight little-endian
 * bytes followed by kMagic, so a reader only needs the file's last kTrailer bytes to locate the
 * text.
 */
#include "Payload.h"

#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <system_error>

namespace qorvel::demo {

namespace fs = std::filesystem;

namespace {

// Trailer at the very end of a package: payload length (8 bytes, little endian), then magic.
constexpr std::string_view kMagic = "QRVPKG01";
constexpr std::size_t kTrailer = 8 + kMagic.size();
// Caps what readPackage will allocate for a length taken from the file.
constexpr std::uint64_t kMaxPayload = 64 * 1024;

// Values are stored one per line, so a CR or LF inside one would end it early and start a bogus
// line.
bool isSingleLine(const std::string& value) {
    return value.find_first_of("\r\n") == std::string::npos;
}

std::string trimCr(std::string_view line) {
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return std::string(line);
}

std::optional<std::string> readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    return bytes;
}

// Length of the program part of `bytes`: everything before an appended payload, if any.
std::optional<std::uint64_t> payloadLength(std::string_view bytes) {
    // Without kMagic at the very end the bytes carry no payload. The length is read from the 8
    // bytes before kMagic, highest byte first: bytes 2C 01 00 00 00 00 00 00 give 300.
    if (bytes.size() < kTrailer || bytes.substr(bytes.size() - kMagic.size()) != kMagic)
        return std::nullopt;
    std::uint64_t length = 0;
    const std::size_t at = bytes.size() - kTrailer;
    for (int i = 7; i >= 0; --i)
        length =
            (length << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return length;
}

}  // namespace

std::string serializePayload(const SetupPayload& p) {
    std::string out;
    auto put = [&out](std::string_view name, const std::string& value) {
        out.append(name).append("=").append(value).append("\n");
    };
    put("code", p.code);
    put("version", p.version);
    put("key", p.uninstallKey);
    put("folder", p.folder);
    put("display", p.displayName);
    put("defaultdir", p.defaultDir);
    // The flag is written as "1" or "0"; parsePayload treats only "1" as true.
    put("fbserver", p.dbServerTask ? "1" : "0");
    put("data", p.dataFile);
    return out;
}

std::optional<SetupPayload> parsePayload(std::string_view text, std::string* why) {
    SetupPayload p;
    // Cleared so that a missing defaultdir line and an empty one both fall back to the struct's
    // default below.
    p.defaultDir.clear();
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string line = trimCr(text.substr(start, end - start));
        start = end + 1;
        const auto eq = line.find('=');
        // Lines without '=' and names it does not know are skipped, and a repeated name overwrites
        // the earlier value.
        if (line.empty() || eq == std::string::npos)
            continue;
        const std::string name = line.substr(0, eq);
        // Everything after the first '=' is the value, so values may contain '='. Only a trailing
        // CR was removed, so spaces stay part of names and values.
        const std::string value = line.substr(eq + 1);
        if (name == "code")
            p.code = value;
        else if (name == "version")
            p.version = value;
        else if (name == "key")
            p.uninstallKey = value;
        else if (name == "folder")
            p.folder = value;
        else if (name == "display")
            p.displayName = value;
        else if (name == "defaultdir")
            p.defaultDir = value;
        else if (name == "fbserver")
            p.dbServerTask = value == "1";
        else if (name == "data")
            p.dataFile = value;
    }
    // version may be empty here; readSeedFile is the one that demands it.
    if (p.code.empty() || p.uninstallKey.empty()) {
        if (why)
            *why = "the package description names no product code or uninstall key";
        return std::nullopt;
    }
    if (p.defaultDir.empty())
        p.defaultDir = SetupPayload{}.defaultDir;
    return p;
}

os::Status writePackage(const fs::path& program, const SetupPayload& payload,
                        const fs::path& target) {
    for (const std::string* v :
         {&payload.code, &payload.version, &payload.uninstallKey, &payload.folder,
          &payload.displayName, &payload.defaultDir, &payload.dataFile}) {
        if (!isSingleLine(*v))
            return os::Status::failure("a package value holds a line break: " + *v);
    }
    auto bytes = readAll(program);
    if (!bytes)
        return os::Status::failure("cannot read the setup program " + program.string());
    // An existing trailer is stripped with its payload only when the stated length fits in the
    // file; otherwise the bytes are copied as they are. This keeps re-packaging a package from
    // stacking payloads.
    if (auto old = payloadLength(*bytes); old && *old + kTrailer <= bytes->size())
        bytes->resize(bytes->size() - kTrailer - *old);

    const std::string text = serializePayload(payload);
    std::string trailer(8, '\0');
    std::uint64_t length = text.size();
    // Writes the length low byte first: 300 becomes 2C 01 followed by six zero bytes.
    for (int i = 0; i < 8; ++i, length >>= 8)
        trailer[static_cast<std::size_t>(i)] = static_cast<char>(length & 0xff);
    trailer += kMagic;

    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    // Writing to a side file and renaming it means the target is either the old file or the
    // complete new one, never a half-written copy.
    const fs::path temp = target.string() + ".part";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << *bytes << text << trailer;
        if (!out.flush())
            return os::Status::failure("cannot write " + temp.string());
    }
    ::chmod(temp.c_str(), 0755);
    fs::rename(temp, target, ec);
    if (ec)
        return os::Status::failure("cannot write " + target.string() + ": " + ec.message());
    return os::Status::success();
}

std::optional<SetupPayload> readPackage(const fs::path& executable, std::string* why) {
    // Opened at the end so tellg gives the size. Only the trailer and the payload are read, not
    // the whole program.
    std::ifstream in(executable, std::ios::binary | std::ios::ate);
    if (!in) {
        if (why)
            *why = "cannot read " + executable.string();
        return std::nullopt;
    }
    const auto size = static_cast<std::uint64_t>(in.tellg());
    std::array<char, kTrailer> trailer{};
    if (size < kTrailer || !in.seekg(static_cast<std::streamoff>(size - kTrailer)) ||
        !in.read(trailer.data(), kTrailer)) {
        if (why)
            *why = "this setup program carries no package";
        return std::nullopt;
    }
    const auto length = payloadLength(std::string_view(trailer.data(), trailer.size()));
    if (!length) {
        if (why)
            *why = "this setup program carries no package";
        return std::nullopt;
    }
    // The size check keeps the seek below from going before the start of the file, e.g. a stated
    // length of 100 in a 50-byte file.
    if (*length > kMaxPayload || *length + kTrailer > size) {
        if (why)
            *why = "the package appended to this setup program is damaged";
        return std::nullopt;
    }
    std::string text(static_cast<std::size_t>(*length), '\0');
    if (!in.seekg(static_cast<std::streamoff>(size - kTrailer - *length)) ||
        !in.read(text.data(), static_cast<std::streamsize>(text.size()))) {
        if (why)
            *why = "the package appended to this setup program is damaged";
        return std::nullopt;
    }
    return parsePayload(text, why);
}

}  // namespace qorvel::demo
