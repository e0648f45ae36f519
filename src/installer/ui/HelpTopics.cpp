#include "installer/ui/HelpTopics.h"

#include <QFileInfo>
#include <QPointer>

#include "installer/base/Genel.h"
#include "installer/base/RunLog.h"
#include "installer/ui/YardimPopupU.h"
#include "installer/ui/YardimU.h"
#include "platform/os/Process.h"
#include "ztlib/ui/ZTAbout.h"
#include "ztlib/ui/ZtGenelU.h"

namespace qorvel::help {

namespace {

// The shell's default action on a page or document; the program goes on at once.
void shellOpen(const QString& file) {
    os::ShellRequest request;
    request.file = file.toStdString();
    request.show = os::SwShowNormal;
    // A missing file or an unreachable page shows nothing; the run log says what was not
    // opened (the window records the shell's failures there, stderr has them too).
    (void)os::shellExecute(request);
}

void showAbout(const THelpTopicsContext& context) {
    TZTAbout* about = context.ZTAbout1;
    if (!about)
        return;
    about->ZtGenel = context.GenelComponent;
    about->SetCaption(MainCaption(context.Host));
    about->SetProgramName(context.ProgramName);
    about->SetProgramVersion(context.VersionText);
    about->Execute();
}

}  // namespace

void ButtonYardimClick(const THelpTopicsContext& context) {
    // Guarded: an owner that goes away while the window is up takes the window with it.
    QPointer<TYardimPopup> popup = new TYardimPopup(context.Host, context.Host.MainForm);
    popup->exec();
    const int durum = popup ? popup->Durum : -1;
    delete popup;
    CarryOutTopic(durum, context);
}

void CarryOutTopic(int Durum, const THelpTopicsContext& context) {
    const QString& web = context.WebAddress;
    switch (Durum) {
        case htHelpText:
            ShowHelpText(context.Host, context.Host.MainForm);
            break;
        case htInstallOnline:
            shellOpen(web + QStringLiteral(
                                "/bilgibankasi/index.php?qorvel-programi-kurulum-talimati/190/m"));
            break;
        case htInstallPdf: {
            const QString pdf = AppFolder() + QStringLiteral("qorvelkurulum.pdf");
            // The shell's opener reports a missing document to nobody; the run log says it.
            if (!QFileInfo(pdf).isFile())
                RunLog::Append(QString(),
                               QStringLiteral("nothing opened %1: no such file").arg(pdf));
            shellOpen(pdf);
            break;
        }
        case htKnowledgeBase:
            shellOpen(web + QStringLiteral("/bilgibankasi"));
            break;
        case htContact:
            showAbout(context);
            break;
        case htUpgrade:
            shellOpen(web +
                      QStringLiteral("/bilgibankasi/index.php?qorvel-8-upgrade-islemleri/604/m"));
            break;
        default:
            break;
    }
}

void ShowHelpText(const THelpHost& host, QWidget* owner) {
    QPointer<TYardimF> form = new TYardimF(host, owner);
    form->exec();
    delete form;
}

}  // namespace qorvel::help
