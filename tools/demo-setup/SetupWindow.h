#pragma once

#include <QDialog>
#include <filesystem>

#include "Payload.h"

class QPushButton;

namespace qorvel::demo {

// The wizard a family setup shows when it is not told to be silent: what is installed,
// which version, where, and Install/Cancel.
class SetupWindow : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY(SetupWindow)

public:
    // `location` is the install folder as the command line gave it (or the native one),
    // `nativeLocation` where it lies on this machine.
    SetupWindow(const SetupPayload& payload, const QString& location,
                const std::filesystem::path& nativeLocation, bool noCancel,
                QWidget* parent = nullptr);

    QPushButton* installButton() const { return install_; }
    QPushButton* cancelButton() const { return cancel_; }

protected:
    void reject() override;  // Escape and the close box; refused under /NOCANCEL

private:
    QPushButton* install_ = nullptr;
    QPushButton* cancel_ = nullptr;
    bool noCancel_ = false;
};

}  // namespace qorvel::demo
