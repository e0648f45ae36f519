#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <initializer_list>

#include "platform/Translate.h"

class QJsonArray;

// What `qorvel-update` writes, for its run and its mirror sync alike.

// The JSON document: its exit code, why the run failed as a whole (empty: null), one object
// per product, its warnings, the proxy the list load took to the web server once it is known
// and the mirror source the documents came from (empty: null).
QByteArray UpdateJson(int exitCode, const QString& error, const QJsonArray& products,
                      const QStringList& warnings = {}, const QString& proxy = {},
                      const QString& mirror = {});

// Printable text, or null when empty.
QJsonValue TextOrNull(const QString& text);
// A table cell: printable text on one line, "-" when empty.
QString Dash(const QString& text);
// The table's headings in the run's language.
QStringList Headings(const TTranslate& translate, std::initializer_list<const char*> texts);
// `bytes` written and flushed at once.
void Write(std::FILE* file, const QByteArray& bytes);
