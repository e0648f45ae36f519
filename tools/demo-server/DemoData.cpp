/*
 * Builds the demo's published data from the demo folder and writes every package file into the
 * data folder. readCatalogue loads catalogue.txt into lines, and catalogueValue reads key=value
 * pairs out of them. buildDemoData then walks the sections of packages.ini in order and matches
 * each section to a catalogue line by KODU. For each one it writes the setup program with its
 * payload into kontrolpanel/, publishes it in programlar/paketler/ either as a copy or wrapped by
 * writeZipPackage, and records the SHA-256 of the published file. The catalogue has to be loaded
 * before any section is checked, because every section must name a catalogue code.
 */
#include "DemoData.h"

#include <zip.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <system_error>

#include "DemoIni.h"
#include "Sha256.h"

namespace qorvel::demo {

namespace fs = std::filesystem;

namespace {

// Equal only when both have the same length and each pair of bytes matches after ASCII tolower;
// the unsigned char cast keeps bytes above 0x7f from reaching tolower as negative values.
bool sameKey(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// A setup file name must stay a plain name inside the package folders.
bool plainFileName(const std::string& name) {
    // The string_view is built with an explicit length of 4 so that the NUL byte is one of the
    // rejected characters; a length-less literal would stop at it.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\:\0", 4)) == std::string::npos;
}

// Returns the file's lines in order, with a leading UTF-8 byte order mark removed, CR-LF endings
// reduced to LF and lines starting with "#" dropped; on a read failure it sets `why` and returns
// nullopt.
std::optional<std::vector<std::string>> readCatalogue(const fs::path& file, std::string* why) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        if (why)
            *why = "cannot read " + file.string();
        return std::nullopt;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.starts_with("\xEF\xBB\xBF"))
        text.erase(0, 3);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        // Empty lines are kept, so "a\n\nb" gives "a", "", "b", but a final newline adds no empty
        // line: for "a\n" start becomes 2, which equals the size and ends the loop.
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.starts_with("#"))  // notes for the reader of the file, never published
            continue;
        lines.push_back(line);
    }
    return lines;
}

}  // namespace

// Splits on every comma and does no trimming, so a value cannot hold a comma but can hold "=": in
// "KODU=X,NOTE=a=b" the key "note" yields "a=b". A key that is missing gives an empty string.
std::string catalogueValue(std::string_view line, std::string_view key) {
    std::size_t start = 0;
    // Uses "<=" so that the piece after the last comma is examined too; for a line ending in ","
    // that last piece is empty and simply fails to match.
    while (start <= line.size()) {
        std::size_t end = line.find(',', start);
        if (end == std::string_view::npos)
            end = line.size();
        const std::string_view piece = line.substr(start, end - start);
        const auto eq = piece.find('=');
        if (eq != std::string_view::npos && sameKey(piece.substr(0, eq), key))
            return std::string(piece.substr(eq + 1));
        start = end + 1;
    }
    return {};
}

// A linear search that compares codes exactly, with case significant.
const PublishedPackage* DemoData::find(std::string_view code) const {
    for (const auto& p : packages) {
        if (p.code == code)
            return &p;
    }
    return nullptr;
}

const std::string* DemoData::catalogueLine(std::string_view code) const {
    for (const auto& line : catalogueLines) {
        // The KODU key is matched without regard to case, but its value must equal `code` exactly;
        // empty lines are skipped.
        if (!line.empty() && catalogueValue(line, "KODU") == code)
            return &line;
    }
    return nullptr;
}

os::Status writeZipPackage(const fs::path& setupProgram, const std::string& entryName,
                           const fs::path& zipFile) {
    static const std::string kReadme = "Bu arsiv ZENTORA Qorvel demo paketidir. Kurulum programi: ";
    const std::string readme = kReadme + entryName + "\r\n";
    // The archive is built under "<zipFile>.part" and renamed only after zip_close succeeds, so a
    // failure never leaves a half-written archive at `zipFile`.
    const fs::path temp = zipFile.string() + ".part";
    int error = 0;
    zip_t* za = zip_open(temp.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!za) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, error);
        std::string message = zip_error_strerror(&ze);
        zip_error_fini(&ze);
        return os::Status::failure("cannot create " + temp.string() + ": " + message);
    }
    // Used only after zip_open has succeeded: it captures libzip's message before zip_discard
    // frees the archive, then deletes the partial temp file.
    auto fail = [&](const std::string& what) {
        std::string message = what + ": " + zip_strerror(za);
        zip_discard(za);
        std::error_code ec;
        fs::remove(temp, ec);
        return os::Status::failure(message);
    };
    // A fixed time keeps the archive, and so its published hash, the same on every build.
    constexpr time_t kStamp = 1767225600;  // 2026-01-01
    zip_source_t* program = zip_source_file(za, setupProgram.c_str(), 0, 0);
    if (!program)
        return fail("cannot read " + setupProgram.string());
    const zip_int64_t at = zip_file_add(za, entryName.c_str(), program, ZIP_FL_ENC_UTF_8);
    // libzip takes ownership of a source only when zip_file_add succeeds, so on failure the source
    // is freed here before the archive is discarded.
    if (at < 0) {
        zip_source_free(program);
        return fail("cannot add " + entryName);
    }
    zip_file_set_mtime(za, static_cast<zip_uint64_t>(at), kStamp, 0);
    // The buffer source does not own its bytes, so `readme` has to stay alive until zip_close,
    // which is where libzip actually reads them.
    zip_source_t* text = zip_source_buffer(za, readme.data(), readme.size(), 0);
    const zip_int64_t textAt = text ? zip_file_add(za, "benioku.txt", text, ZIP_FL_ENC_UTF_8) : -1;
    if (textAt < 0) {
        if (text)
            zip_source_free(text);
        return fail("cannot add benioku.txt");
    }
    zip_file_set_mtime(za, static_cast<zip_uint64_t>(textAt), kStamp, 0);
    if (zip_close(za) != 0)
        return fail("cannot write " + temp.string());
    std::error_code ec;
    // fs::rename replaces any existing `zipFile`.
    fs::rename(temp, zipFile, ec);
    if (ec)
        return os::Status::failure("cannot write " + zipFile.string() + ": " + ec.message());
    return os::Status::success();
}

std::optional<DemoData> buildDemoData(const BuildOptions& options, std::string* why) {
    auto fail = [why](const std::string& message) {
        if (why)
            *why = message;
        return std::nullopt;
    };
    DemoData data;
    // readCatalogue already fills `why` on failure, so this returns without calling fail.
    auto lines = readCatalogue(options.demoFolder / "catalogue.txt", why);
    if (!lines)
        return std::nullopt;
    data.catalogueLines = std::move(*lines);

    const fs::path description = options.demoFolder / "packages.ini";
    auto sections = readIniFile(description, why);
    if (!sections)
        return std::nullopt;

    const fs::path webFolder = options.dataFolder / "programlar" / "paketler";
    const fs::path kpFolder = options.dataFolder / "kontrolpanel";
    std::error_code ec;
    fs::create_directories(webFolder, ec);
    fs::create_directories(kpFolder, ec);
    // Only the error code of the second create_directories call reaches this check.
    if (ec)
        return fail("cannot create the data folder " + options.dataFolder.string() + ": " +
                    ec.message());

    for (const IniSection& section : *sections) {
        const std::string& code = section.name;
        const std::string where = description.string() + ", [" + code + "]: ";
        const std::string* line = data.catalogueLine(code);
        if (!line)
            return fail(where + "no catalogue line has KODU=" + code);
        // `data.packages` holds only sections already processed, so a second section with the same
        // code is caught here before anything is written for it.
        if (data.find(code))
            return fail(where + "described twice");

        PublishedPackage p;
        p.code = code;
        p.version = section.value("version");
        // A version given on the command line replaces the one in packages.ini, and it can also
        // supply a version for a section that has none.
        if (auto o = options.versionOverrides.find(code); o != options.versionOverrides.end())
            p.version = o->second;
        const std::string kind = section.value("kind", "exe");
        if (p.version.empty() || (kind != "zip" && kind != "exe"))
            return fail(where + "needs a version and kind=zip or kind=exe");
        p.zip = kind == "zip";
        p.setupFile = catalogueValue(*line, "SETUP");
        // SETUP is joined onto both output folders, so any separator, ":" or NUL in it is refused
        // before a path is built from it.
        if (!plainFileName(p.setupFile))
            return fail(where + "the catalogue's SETUP is not a plain file name: " + p.setupFile);

        p.payload.code = code;
        p.payload.version = p.version;
        p.payload.uninstallKey = catalogueValue(*line, "REGISTRYKEY");
        p.payload.folder = catalogueValue(*line, "DIZIN");
        p.payload.displayName = catalogueValue(*line, "PROGRAM");
        // The default depends on the code: "0" for codes starting with "QIS", "1" for every other
        // code; the flag is true only when the result is exactly "1".
        p.payload.dbServerTask =
            section.value("fbserver", code.starts_with("QIS") ? "0" : "1") == "1";
        p.payload.dataFile = section.value("data");
        if (p.payload.uninstallKey.empty())
            return fail(where + "the catalogue line has no REGISTRYKEY");

        // The setup program written into kontrolpanel/ is the source for the web copy, so the two
        // always come from the same build of the payload.
        p.controlPanelFile = kpFolder / p.setupFile;
        if (auto st = writePackage(options.setupProgram, p.payload, p.controlPanelFile); !st)
            return fail(st.message);
        if (p.zip) {
            // The zip takes the SETUP name's stem, so "abc.exe" is published as "abc.zip", and the
            // setup program keeps the name "abc.exe" inside the archive.
            const std::string zipName = fs::path(p.setupFile).stem().string() + ".zip";
            p.file = webFolder / zipName;
            if (auto st = writeZipPackage(p.controlPanelFile, p.setupFile, p.file); !st)
                return fail(st.message);
        } else {
            p.file = webFolder / p.setupFile;
            fs::copy_file(p.controlPanelFile, p.file, fs::copy_options::overwrite_existing, ec);
            if (ec)
                return fail("cannot write " + p.file.string() + ": " + ec.message());
        }
        p.webPath = "/programlar/paketler/" + p.file.filename().string();
        // The hash is taken over the published web file, which means the zip for kind=zip and not
        // the setup program inside it.
        auto sha = sha256FileHex(p.file);
        if (!sha)
            return fail("cannot read " + p.file.string());
        p.sha256 = *sha;
        data.packages.push_back(std::move(p));
    }
    // Runs after every package has already been written, so an override for an unknown code fails
    // the whole build with those files still left on disk.
    for (const auto& [code, version] : options.versionOverrides) {
        if (!data.find(code))
            return fail("--publish " + code + "=" + version + ": no package has the code " + code);
    }
    return data;
}

}  // namespace qorvel::demo
