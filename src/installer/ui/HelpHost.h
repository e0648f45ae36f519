#pragma once

#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "platform/controls/Graphics.h"

class QAction;
class QDialog;
class TFileSearch;
class TImageList;
class TsLabel;
class TZTFormHeader;

// What the help windows take from the main window: its caption (theirs when shown), its
// language component FileSearch1 (translates them when made) and its 32 x 32 image list
// (their header's icon). Links only; nothing is owned.
struct THelpHost {
    QPointer<QWidget> MainForm;
    TFileSearch* FileSearch1 = nullptr;
    TImageList* ImageList = nullptr;
};

// Parts the two help windows share.
namespace qorvel::help {

// The header bar across the top (41 high, the host's image 2) with the heading label at `at`.
struct THeader {
    TZTFormHeader* Header;
    TsLabel* Heading;
};
THeader MakeHeader(QDialog* form, const THelpHost& host, const QString& heading, TColor colour,
                   QPoint at);

// The action "Kapat" on Escape, closing `form` without a choice.
QAction* MakeKapat(QDialog* form);

// The main window's caption, or an empty one without a main window.
QString MainCaption(const THelpHost& host);

// Translates the window through the host's FileSearch1, loaded or not.
void Translate(const THelpHost& host, QWidget* form);

}  // namespace qorvel::help
