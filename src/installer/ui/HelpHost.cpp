/*
 * Builds the parts the help windows share from a THelpHost's links: a header with the host's icon
 * and a heading label, an Escape action that rejects the dialog, the main window's caption and
 * translation. A null image list leaves no icon gap, a deleted main window gives an empty caption,
 * and no FileSearch1 skips translation.
 */
#include "installer/ui/HelpHost.h"

#include <algorithm>

#include <QAction>
#include <QDialog>

#include "platform/controls/ControlsLabels.h"
#include "ztlib/FileSearch.h"
#include "ztlib/ui/FormTranslation.h"
#include "ztlib/ui/ZTFormHeader.h"

namespace qorvel::help {

THeader MakeHeader(QDialog* form, const THelpHost& host, const QString& heading, TColor colour,
                   QPoint at) {
    auto* header = new TZTFormHeader(form);
    header->setObjectName(QStringLiteral("ZTFormHeader1"));
    header->resize(form->width(), 41);
    header->SetImageList(host.ImageList);
    header->SetImageIndex(2);
    QFont titleFont(QStringLiteral("MS Sans Serif"));
    titleFont.setPixelSize(19);
    titleFont.setBold(true);
    header->SetTitleFont(titleFont);
    header->SetTitleFontColor(colour);

    auto* label = new TsLabel(header);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(21);
    font.setBold(true);
    label->setFont(font);
    label->SetFontColor(colour);
    label->SetCaption(heading);
    // The header draws its icon from x = 5: the heading keeps a gap after it.
    const int iconEnd = host.ImageList != nullptr ? 5 + host.ImageList->Width() : 0;
    // With a 32-pixel image list the icon ends at 37, so the heading starts at 43 or later: at.x =
    // 10 gives 43, at.x = 60 keeps 60.
    label->move(std::max(at.x(), iconEnd + 6), at.y());
    return {header, label};
}

QAction* MakeKapat(QDialog* form) {
    auto* action = new QAction(QStringLiteral("Kapat"), form);
    action->setObjectName(QStringLiteral("Kapat"));
    action->setShortcut(QKeySequence(Qt::Key_Escape));
    // Escape fires only while this dialog's window is active, not from the main window.
    action->setShortcutContext(Qt::WindowShortcut);
    form->addAction(action);
    QObject::connect(action, &QAction::triggered, form, &QDialog::reject);
    return action;
}

QString MainCaption(const THelpHost& host) {
    return host.MainForm ? host.MainForm->windowTitle() : QString();
}

void Translate(const THelpHost& host, QWidget* form) {
    if (host.FileSearch1)
        qorvel::trs::DilDosyasiYukle(*host.FileSearch1, form, false);
}

}  // namespace qorvel::help
