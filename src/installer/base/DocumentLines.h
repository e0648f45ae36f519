#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <optional>

#include "platform/HttpCli.h"

// The most bytes a document from the maker's server may hold, fetched or read from a file.
inline constexpr qint64 MaxDocumentSize = THttpCli::DocumentSizeLimit;

// Bytes in the ANSI code page as text; never fails.
QString AnsiToText(QByteArrayView bytes);

// Splits text into lines at every CR, LF and CR LF. A break at the very end adds no
// empty line; an empty text gives no lines.
QStringList SplitTextLines(QStringView text);

// The lines, each followed by CR LF.
QString JoinTextLines(const QStringList& lines);

// The body of a document fetched from the maker's server (the catalogue, the version
// list) as lines: decoded from the ANSI code page, split at every line break and at every
// "<br>" (exactly these four characters).
QStringList DocumentLines(QByteArrayView body);

// A document saved in a file: a regular file of at most MaxDocumentSize bytes. nullopt with
// the reason (naming the file) for a missing file, a folder, a FIFO, a device, a file that
// may not be read or a larger one.
std::optional<QByteArray> ReadDocumentFile(const QString& path, QString& error);
