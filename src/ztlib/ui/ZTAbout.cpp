#include "ztlib/ui/ZTAbout.h"

#include <memory>

#include "platform/controls/ControlsEdits.h"
#include "platform/controls/ControlsLabels.h"
#include "platform/controls/ControlsPanels.h"
#include "ztlib/ui/AboutU.h"
#include "ztlib/ui/ZtGenelU.h"

TZTAbout::TZTAbout(QObject* AOwner) : QObject(AOwner) {}

TZTAbout::~TZTAbout() = default;

void TZTAbout::Execute() {
    // Made for this one showing, as a window of the application's own, and freed after it.
    auto form = std::make_unique<TAboutF>();
    form->LabelTitle->SetCaption(FProgramName);
    form->LabelVersion->SetCaption(FProgramVersion);
    if (!FUyariMetni.isEmpty())
        form->PanelUyari->SetCaption(FUyariMetni);
    form->setWindowTitle(FCaption);
    form->MemoTeam->SetLines(form->MemoTeam->Lines() + FTeam);
    if (ZtGenel)
        ZtGenel->ControlDilYukle(form.get());
    // FormShow runs as the window appears, after the translation.
    form->exec();
}
