#pragma once

#include <QString>

#include "installer/ui/HelpHost.h"

class TZTAbout;
class TZtGenelCmp;

// What the main window's help button needs: the help windows' host and the about box's
// particulars.
struct THelpTopicsContext {
    THelpHost Host;
    TZTAbout* ZTAbout1 = nullptr;  // the main window's about component
    TZtGenelCmp* GenelComponent = nullptr;
    QString WebAddress;   // the web server's base address, without a trailing "/"
    QString ProgramName;  // CompanyName + " " + ProductTitle
    QString VersionText;
};

namespace qorvel::help {

// The topics' tags, as the help topics window's buttons carry them.
enum THelpTopic : int {
    htHelpText = 1,
    htInstallOnline = 2,
    htInstallPdf = 3,
    htKnowledgeBase = 4,
    htContact = 5,
    htUpgrade = 6,
};

// ButtonYardimClick of the main window: shows the help topics window modally over
// Host.MainForm, then carries out the chosen topic.
void ButtonYardimClick(const THelpTopicsContext& context);

// Carries out one topic: the help text window, a knowledge-base page or the installation
// guide PDF through the shell (not waited for, failures not shown), or the about box.
// Any other value (-1 when the topics window was closed without a choice) does nothing.
void CarryOutTopic(int Durum, const THelpTopicsContext& context);

// The help text window, modal over `owner`, freed when closed: topic 1, and the install
// type dialog's help button (which stays open).
void ShowHelpText(const THelpHost& host, QWidget* owner);

}  // namespace qorvel::help
