#pragma once

#include <QString>

class QDialog;
class TZTFormHeader;

// What the install type and control panel dialogs share: a fixed-size skinned dialog centred
// on the screen (not over the main window, which a user may have moved) under a 44-pixel
// header bar with the ellipse and the given title.
TZTFormHeader* SetUpDialogFrame(QDialog& dialog, int width, int height, const QString& title);
