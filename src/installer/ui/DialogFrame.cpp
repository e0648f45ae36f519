/*
 * Gives a QDialog the shared frame: fixed size, skinned, centred on its own screen, with a
 * 44-pixel titled header that is returned for the caller to build under.
 */
#include "installer/ui/DialogFrame.h"

#include <QDialog>
#include <QScreen>

#include "platform/controls/Controls.h"
#include "ztlib/ui/ZTFormHeader.h"

TZTFormHeader* SetUpDialogFrame(QDialog& dialog, int width, int height, const QString& title) {
    // Customize: without it the window system adds its default buttons (minimise, maximise).
    dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    dialog.setProperty("SkinSection", QStringLiteral("FORM"));
    dialog.setFixedSize(width, height);
    // A dialog without a screen keeps its position. Centring subtracts its own centre: 400 by 300
    // on a 1920 by 1040 area lands at 760, 370.
    if (const QScreen* where = dialog.screen())
        dialog.move(where->availableGeometry().center() - dialog.rect().center());

    auto* header = new TZTFormHeader(&dialog);
    header->setObjectName("ZTFormHeader1");
    header->setGeometry(0, 0, width, 44);
    header->SetAlign(qorvel::alTop);
    header->SetElipsCiz(true);
    header->SetTitle(title);
    return header;
}
