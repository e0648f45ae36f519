#pragma once

#include <QString>

// Control characters (escape sequences, line breaks, NUL) become blanks: text from a server
// or a file never drives the terminal nor splits a line.
QString PrintableText(QString text);
