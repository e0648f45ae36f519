// qorvel-installer: the installer's program start. The main window owns the taskbar entry;
// closing it ends the program.
#include <QApplication>
#include <QLibraryInfo>
#include <QScreen>
#include <QTimer>
#include <QTranslator>
#include <cstdio>

#include "installer/ui/AnaFormU.h"
#include "platform/controls/Controls.h"
#include "platform/controls/Skin.h"
#include "platform/os/System.h"

namespace {

// The demo script's screenshot: QORVEL_SCREENSHOT names a PNG file to write once the list is
// shown; the window then closes. Not an option of the installer itself.
void ArmScreenshot(TAnaFormF* form) {
    const QString file = qEnvironmentVariable("QORVEL_SCREENSHOT");
    if (file.isEmpty())
        return;
    QObject::connect(form, &TAnaFormF::ListShown, form, [form, file] {
        // One turn of the event loop so that the rows are laid out and painted.
        QTimer::singleShot(300, form, [form, file] {
            if (!form->grab().save(file, "PNG"))
                std::fprintf(stderr, "qorvel-installer: cannot write %s\n", qPrintable(file));
            form->close();
        });
    });
}

}  // namespace

int main(int argc, char** argv) {
    qorvel::os::ignoreFileSizeSignal();
    QApplication app(argc, argv);
    qorvel::skin::InstallFontSubstitutes();
    qorvel::skin::SetActive(true);

    auto* form = new TAnaFormF;
    qorvel::SetMainForm(form);
    // Without a language file the windows speak Turkish, and so must Qt's own dialogs (the
    // folder selection); Debian ships their Turkish in qt6-translations-l10n.
    QTranslator qtTurkish;
    if (form->TurkishTexts && qtTurkish.load(QStringLiteral("qtbase_tr"),
                                             QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTurkish);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        form->move(screen->availableGeometry().center() - form->rect().center());
    ArmScreenshot(form);
    form->show();
    const int result = QApplication::exec();
    qorvel::SetMainForm(nullptr);
    delete form;
    return result;
}
