/*
 * Selects a folder either through Qt's directory dialog or, when one is set, through a
 * process-wide answerer that returns the choice directly. Execute stores a choice in Directory and
 * reports whether there was one.
 */
#include "installer/ui/SelectDirectory.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

namespace {

// A function-local static, so the answerer is initialised on first use and shared by every
// TSelectDirectory.
TSelectDirectory::Answerer& CurrentAnswerer() {
    static TSelectDirectory::Answerer answerer;
    return answerer;
}

}  // namespace

TSelectDirectory::TSelectDirectory(QObject* owner) : QObject(owner) {}

TSelectDirectory::~TSelectDirectory() = default;

TSelectDirectory::Answerer TSelectDirectory::SetAnswerer(Answerer answerer) {
    // The old answerer is moved out before the new one is stored, so the caller can put it back
    // later.
    Answerer previous = std::move(CurrentAnswerer());
    CurrentAnswerer() = std::move(answerer);
    return previous;
}

QString TSelectDirectory::StartFolder() const {
    // Not the working folder, which is wherever the program was started from.
    for (const QString& folder :
         {Directory, QStandardPaths::writableLocation(QStandardPaths::DownloadLocation),
          QDir::homePath()})
        if (!folder.isEmpty() && QDir(folder).exists())
            return folder;
    return QDir::homePath();
}

bool TSelectDirectory::Execute() {
    std::optional<QString> chosen;
    if (CurrentAnswerer()) {
        chosen = CurrentAnswerer()(*this);
    } else {
        const QString folder = QFileDialog::getExistingDirectory(
            QApplication::activeWindow(), FTitle, StartFolder(), QFileDialog::ShowDirsOnly);
        // An empty string from the dialog means the user cancelled.
        if (!folder.isEmpty())
            chosen = folder;
    }
    // A cancel leaves Directory unchanged.
    if (!chosen)
        return false;
    Directory = *chosen;
    return true;
}
