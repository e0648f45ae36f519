#pragma once

#include <QPixmap>

// The main window's pictures, drawn at run time instead of shipped as images.
namespace qorvel::pictures {

QPixmap Warning(int width, int height);  // an amber triangle with "!"
QPixmap Check(int width, int height);    // a green disc with a tick
QPixmap Logo(int width, int height);     // the maker's round mark
QPixmap Connecting(int size);            // two screens joined by a link
QPixmap RunArrow(int size);              // a right arrow for the run button
QPixmap Help(int size);                  // a blue disc with a question mark

}  // namespace qorvel::pictures
