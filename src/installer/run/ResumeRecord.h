#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// What is kept beside a ".part" file that a broken transfer left, so that the next run can
// ask only for the rest: where it came from, what the server said it was, and how many bytes
// the file holds.
struct TResumeRecord {
    QString Address;     // the request address
    qint64 Length = -1;  // the whole file's length; -1 when none was announced
    QByteArray ETag;     // the server's validators, empty when not sent
    QByteArray LastModified;
    QByteArray Sha256;  // the published hash (hex), empty when none was published
    // Bytes in the ".part" file: not stored, read from the part's size when it is continued.
    qint64 Kept = 0;

    // Only a record that can tell a changed file from the same one is worth keeping: a
    // published hash checks the whole file at the end, a strong validator (a strong ETag, or
    // Last-Modified) lets the server refuse. A weak ETag never joins two answers.
    bool CanResume() const {
        return !Sha256.isEmpty() || (!ETag.isEmpty() && !ETag.startsWith("W/")) ||
               !LastModified.isEmpty();
    }
    // The validator for If-Range: a strong ETag, else Last-Modified; empty when neither.
    QByteArray IfRange() const;

    // Empty when a value holds a line end (no header or address does).
    QByteArray Serialise() const;
    // Nullopt for anything that is not a whole record of this kind.
    static std::optional<TResumeRecord> Parse(const QByteArray& bytes);
};

// True when a Content-Range header answers "bytes=kept-" for a file of `length` bytes (-1:
// unknown, any total is taken): "bytes kept-last/total" with last = total - 1. `total`
// receives the whole length it names.
bool ContentRangeContinues(const QByteArray& header, qint64 kept, qint64 length, qint64* total);
