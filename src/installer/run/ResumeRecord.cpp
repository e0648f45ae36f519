/*
 * Writes and reads the record kept beside a part file, and checks a server's Content-Range answer
 * against it. Serialise and Parse share one fixed layout: a first line, then five key=value lines
 * in a set order. Parse refuses anything else, so a damaged or foreign file never resumes a
 * transfer.
 */
#include "installer/run/ResumeRecord.h"

#include <QList>

namespace {

constexpr char Magic[] = "QORVEL-RESUME 2";

// Digits only, no sign, no blanks; nullopt when it is not a count.
std::optional<qint64> count(const QByteArray& text) {
    // At most 18 digits keeps n * 10 + digit within qint64.
    if (text.isEmpty() || text.size() > 18) {
        return std::nullopt;
    }
    qint64 n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        n = n * 10 + (c - '0');
    }
    return n;
}

bool oneLine(const QByteArray& value) {
    return !value.contains('\n') && !value.contains('\r');
}

}  // namespace

QByteArray TResumeRecord::IfRange() const {
    // A weak ETag may not stand in If-Range.
    if (!ETag.isEmpty() && !ETag.startsWith("W/")) {
        return ETag;
    }
    return LastModified;
}

QByteArray TResumeRecord::Serialise() const {
    for (const QByteArray& value : {Address.toUtf8(), ETag, LastModified, Sha256}) {
        // Parse splits on line ends, so a value holding one would shift the fields; the empty
        // result means no record.
        if (!oneLine(value)) {
            return {};
        }
    }
    QByteArray out = QByteArray(Magic) + '\n';
    out += "address=" + Address.toUtf8() + '\n';
    out += "length=" + QByteArray::number(Length) + '\n';
    out += "etag=" + ETag + '\n';
    out += "last-modified=" + LastModified + '\n';
    out += "sha256=" + Sha256 + '\n';
    return out;
}

std::optional<TResumeRecord> TResumeRecord::Parse(const QByteArray& bytes) {
    const QList<QByteArray> lines = bytes.split('\n');
    // The magic line, five fields in their order, and the empty rest after the last line end.
    static const char* const names[] = {"address", "length", "etag", "last-modified", "sha256"};
    // Serialise ends every line, so its output splits into seven pieces, the last one empty.
    if (lines.size() != 7 || lines[0] != Magic || !lines[6].isEmpty()) {
        return std::nullopt;
    }
    QByteArray values[5];
    for (int i = 0; i < 5; ++i) {
        const QByteArray& line = lines[i + 1];
        const QByteArray prefix = QByteArray(names[i]) + '=';
        // A trailing '\r', as CRLF line ends leave, makes the file no record of this kind.
        if (!line.startsWith(prefix) || line.contains('\r')) {
            return std::nullopt;
        }
        values[i] = line.mid(prefix.size());
    }
    TResumeRecord r;
    r.Address = QString::fromUtf8(values[0]);
    // count refuses a sign, so the unknown length -1 that Serialise writes is matched as text.
    if (values[1] == "-1") {
        r.Length = -1;
    } else if (const auto n = count(values[1])) {
        r.Length = *n;
    } else {
        return std::nullopt;
    }
    r.ETag = values[2];
    r.LastModified = values[3];
    r.Sha256 = values[4];
    // Kept stays 0 here, for the caller to fill in from the part's size.
    if (r.Address.isEmpty() || r.Length == 0) {
        return std::nullopt;
    }
    return r;
}

bool ContentRangeContinues(const QByteArray& header, qint64 kept, qint64 length, qint64* total) {
    const QByteArray h = header.trimmed();
    if (!h.startsWith("bytes ")) {
        return false;
    }
    const QByteArray spec = h.mid(6).trimmed();
    const qsizetype dash = spec.indexOf('-');
    const qsizetype slash = spec.indexOf('/');
    if (dash <= 0 || slash <= dash) {
        return false;
    }
    const auto first = count(spec.left(dash));
    const auto last = count(spec.mid(dash + 1, slash - dash - 1));
    const auto whole = count(spec.mid(slash + 1));
    // Example: with kept 400 and length 1000, "bytes 400-999/1000" passes every check (400 matches
    // kept, 999 + 1 = 1000, and 1000 > 400 equals length), giving total 1000. "bytes 0-999/1000"
    // restarts from zero and is refused.
    if (!first || !last || !whole || *first != kept || *last + 1 != *whole || *whole <= kept ||
        (length >= 0 && *whole != length)) {
        return false;
    }
    if (total != nullptr) {
        *total = *whole;
    }
    return true;
}
