// Times 1,000 language-file lookups on a typical 50 KB file and on a 5 MB file of 100,000
// entries, against memmem over the same UTF-16 bytes with the same patterns, and against a
// lookup that refills the whole 65,536-entry shift table at every call.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ztlib/FileSearch.h"

namespace {

using Clock = std::chrono::steady_clock;

// Fixed-seed generator so every run measures the same files.
struct Lcg {
    // A fixed seed makes every run generate the same words, keys and files.
    std::uint64_t state = 0x2545F4914F6CDD1Dull;
    // A 64-bit linear congruential step. Only bits 33 to 63 are returned, because the low bits of
    // such a generator repeat with short periods.
    std::uint32_t next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(state >> 33);
    }
    template <class T>
    const T& pick(const std::vector<T>& v) {
        // Picks by modulo, so the vector must not be empty.
        return v[next() % v.size()];
    }
};

// Keys are built from these words, and several hold non-ASCII UTF-8 letters, so keys go through a
// real multi-byte conversion.
const std::vector<std::string> kTurkish{
    "Kurulum",    "dosyası", "indiriliyor", "sunucuya",   "bağlanılamadı", "güncelleme",
    "İptal",      "Tamam",   "Yardım",      "programı",   "sürüm",         "yüklenemedi",
    "Lütfen",     "tekrar",  "deneyiniz",   "işlem",      "başlatılıyor",  "Kontrol",
    "Paneli",     "adresi",  "çıkış",       "değişiklik", "ayarları",      "kaydedildi",
    "bilgisayar", "yeniden", "başlatın",    "Şirket"};
const std::vector<std::string> kEnglish{
    "Setup",   "file", "downloading", "server",   "unreachable", "update",  "Cancel",
    "OK",      "Help", "program",     "version",  "could",       "not",     "load",
    "Please",  "try",  "again",       "process",  "starting",    "Control", "Panel",
    "address", "exit", "change",      "settings", "saved"};

// keys[i] and values[i] are the source and translation of entry i, in file order.
struct LangFile {
    QByteArray bytes;
    std::vector<QString> keys;
    std::vector<QString> values;
};

// Entries of 1 to 4 words with a number that keeps each source text unique; the first line
// names the language.
LangFile makeFile(int entries) {
    // Each entry is one line "key=value" ending in CRLF. Entry 5 with two words could read "Tamam
    // sürüm 5=OK file 5".
    Lcg rng;
    LangFile file;
    std::string text = "English\r\n";
    for (int i = 0; i < entries; ++i) {
        const int words = 1 + static_cast<int>(rng.next() % 4);
        std::string key, value;
        for (int w = 0; w < words; ++w) {
            key += (w ? " " : "") + rng.pick(kTurkish);
            value += (w ? " " : "") + rng.pick(kEnglish);
        }
        key += " " + std::to_string(i);
        value += " " + std::to_string(i);
        // About one entry in four gets an extra "^M" word on both sides.
        if (rng.next() % 4 == 0) {
            key += "^M" + rng.pick(kTurkish);
            value += "^M" + rng.pick(kEnglish);
        }
        text += key + "=" + value + "\r\n";
        file.keys.push_back(QString::fromStdString(key));
        file.values.push_back(QString::fromStdString(value));
    }
    // The text is UTF-8; keys and values keep the same text as QStrings for the checks.
    file.bytes = QByteArray::fromStdString(text);
    return file;
}

// Runs the contenders in turns, so that load from other programs hits all of them alike, and
// keeps each one's best round, in milliseconds.
std::vector<double> bestOfInTurns(int rounds, const std::vector<std::function<void()>>& bodies) {
    // Every contender starts at a huge value, so its first round always becomes its best.
    std::vector<double> best(bodies.size(), 1e300);
    for (int r = 0; r < rounds; ++r) {
        for (size_t b = 0; b < bodies.size(); ++b) {
            const auto start = Clock::now();
            bodies[b]();
            const double ms =
                std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            best[b] = std::min(best[b], ms);
        }
    }
    return best;
}

// The lookup as first written: every Find refills all 65,536 shift entries.
int refillingFind(const char16_t* text, int length, const QString& pattern, int* shift) {
    const int m = static_cast<int>(pattern.size());
    const auto* p = reinterpret_cast<const char16_t*>(pattern.constData());
    // Units missing from the pattern shift by the whole pattern length m.
    std::fill(shift, shift + 65536, m);
    for (int j = 0; j < m - 1; ++j)
        shift[p[j]] = m - 1 - j;
    const int jump = shift[p[m - 1]];
    // A shift of 0 marks the pattern's last unit; its real shift is kept in jump. For "\nab=",
    // '\n' shifts 3, 'a' 2 and 'b' 1, '=' is marked 0, and jump is 4.
    shift[p[m - 1]] = 0;
    // pos is the text unit lined up with the pattern's last unit.
    for (int pos = m - 1; pos < length;) {
        const int s = shift[text[pos]];
        if (s) {
            pos += s;
            continue;
        }
        int k = 0;
        // The last unit already matched, so only the first m-1 units are compared, from left to
        // right.
        while (k < m - 1 && text[pos - m + 1 + k] == p[k])
            ++k;
        if (k == m - 1)
            return pos - m + 1;
        // After a partial match the window moves by the last unit's saved shift.
        pos += jump;
    }
    return -1;
}

int run(const char* label, int entries, const QString& folder) {
    const LangFile file = makeFile(entries);
    // The file name carries the entry count, so the two files do not collide.
    const QString path = QDir(folder).filePath(QStringLiteral("language-%1.lng").arg(entries));
    QFile out(path);
    // A short write counts as a failure.
    if (!out.open(QIODevice::WriteOnly) || out.write(file.bytes) != file.bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    out.close();

    TFileSearch search;
    const auto loadStart = Clock::now();
    // Loading the file is timed on its own, apart from the lookups.
    if (!search.SetFilename(path))
        return 1;
    const double loadMs =
        std::chrono::duration<double, std::milli>(Clock::now() - loadStart).count();

    // 1,000 keys spread evenly over the file.
    const int calls = 1000;
    std::vector<int> picks;
    for (int i = 0; i < calls; ++i)
        picks.push_back(
            static_cast<int>((static_cast<long long>(i) * entries + entries / 2) / calls));
    std::vector<QString> keys, patterns;
    std::vector<QByteArray> needles;
    for (int i : picks) {
        keys.push_back(file.keys[i]);
        // The pattern is anchored at the line start and at "=", so "Kurulum 1" cannot match inside
        // "Kurulum 12". The needle is the same pattern as raw UTF-16 bytes, two per unit.
        patterns.push_back(QLatin1Char('\n') + file.keys[i] + QLatin1Char('='));
        needles.push_back(QByteArray(reinterpret_cast<const char*>(patterns.back().constData()),
                                     patterns.back().size() * 2));
    }

    // Every lookup must find its own translation, and memmem the same line.
    const auto* text = reinterpret_cast<const char*>(search.fStart);
    // fDataLength counts UTF-16 units, so the byte length is twice that.
    const size_t textBytes = static_cast<size_t>(search.fDataLength) * 2;
    std::vector<int> shift(65536);
    for (int i = 0; i < calls; ++i) {
        // Before timing, each lookup must return its own entry's value.
        if (search.Find(keys[i], true) != file.values[picks[i]]) {
            std::fprintf(stderr, "wrong result for %s\n", qPrintable(keys[i]));
            return 1;
        }
        const int at = search.FindFrom(0);
        const void* hit = memmem(text, textBytes, needles[i].constData(), needles[i].size());
        if (!hit || (static_cast<const char*>(hit) - text) != 2 * static_cast<long>(at) ||
            refillingFind(search.fStart, search.fDataLength, patterns[i], shift.data()) != at) {
            std::fprintf(stderr, "searches disagree for %s\n", qPrintable(keys[i]));
            return 1;
        }
    }

    // The 100,000-entry file gets 7 rounds, the small one 100, so both take a comparable time.
    const int rounds = entries > 10000 ? 7 : 100;
    // Results go into a volatile, so the timed loops cannot be dropped as having no effect.
    volatile std::size_t sink = 0;
    const std::vector<double> ms = bestOfInTurns(
        rounds, {[&] {
                     for (const QString& key : keys)
                         sink = sink + search.Find(key, true).size();
                 },
                 [&] {
                     for (const QByteArray& needle : needles)
                         sink = sink + reinterpret_cast<std::uintptr_t>(memmem(
                                           text, textBytes, needle.constData(), needle.size()));
                 },
                 [&] {
                     for (const QString& pattern : patterns)
                         sink = sink + refillingFind(search.fStart, search.fDataLength, pattern,
                                                     shift.data());
                 }});
    const double findMs = ms[0], memmemMs = ms[1], refillMs = ms[2];

    std::printf("%-8s %7d entries %9lld bytes  load %7.2f ms\n", label, entries,
                static_cast<long long>(file.bytes.size()), loadMs);
    std::printf("         1,000 x Find          %9.3f ms  (%.2f x memmem)\n", findMs,
                findMs / memmemMs);
    std::printf("         1,000 x memmem        %9.3f ms\n", memmemMs);
    // Shows the refill cost both against memmem and against Find.
    std::printf("         1,000 x full refill   %9.3f ms  (%.2f x memmem, %.2f x Find)\n", refillMs,
                refillMs / memmemMs, refillMs / findMs);
    return 0;
}

}  // namespace

int main() {
    // The folder and its language files are removed when main returns.
    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    // About 50 bytes a line: 900 entries make the typical 50 KB file.
    if (run("50 KB", 900, folder.path()) != 0)
        return 1;
    // The 5 MB file runs only if the 50 KB run succeeded.
    return run("5 MB", 100000, folder.path());
}
