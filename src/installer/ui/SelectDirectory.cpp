#include "installer/ui/SelectDirectory.h"

#include <QApplication>
#include <QFileDialog>

namespace {

TSelectDirectory::Answerer& CurrentAnswerer() {
    static TSelectDirectory::Answerer answerer;
    return answerer;
}

}  // namespace

TSelectDirectory::TSelectDirectory(QObject* owner) : QObject(owner) {}

TSelectDirectory::~TSelectDirectory() = default;

TSelectDirectory::Answerer TSelectDirectory::SetAnswerer(Answerer answerer) {
    Answerer previous = std::move(CurrentAnswerer());
    CurrentAnswerer() = std::move(answerer);
    return previous;
}

bool TSelectDirectory::Execute() {
    std::optional<QString> chosen;
    if (CurrentAnswerer()) {
        chosen = CurrentAnswerer()(*this);
    } else {
        const QString folder = QFileDialog::getExistingDirectory(
            QApplication::activeWindow(), FTitle, Directory, QFileDialog::ShowDirsOnly);
        if (!folder.isEmpty())
            chosen = folder;
    }
    if (!chosen)
        return false;
    Directory = *chosen;
    return true;
}
