#pragma once

#include <QDialog>
#include <QString>
#include <functional>

#include "installer/VersionList.h"

class QTimer;
class TDownloadRunner;
class TFileSearch;
class TInstallerObject;
class TsButton;
class TsLabel;
class TsProgressBar;
class TZTFormHeader;
class TZtGenelCmp;

// What the download window takes from the main window.
struct TDownloadContext {
    TZtGenelCmp* Genel = nullptr;       // message boxes; not owned
    TFileSearch* FileSearch = nullptr;  // translates the window when it is made; not owned
    std::function<QString(const QString&)> TranslateText;  // run-time texts; none: as they are
    std::function<bool()> QuickInstall;  // the quick-install box, read when a line is built
    QString Drive;                       // the settings value "SURUCU"
    QString WebAddress;                  // the web server's base address
    bool KeysConfigured = false;         // every package is held to the signed list
    TVersionList Versions;               // the list load's version list, for the hashes
    // Told after the runner has refreshed the product's row (unticked, installed version
    // shown, state read again) or marked it downloaded with the caption given.
    std::function<void(TInstallerObject*)> RowRefreshed;
    std::function<void(TInstallerObject*, const QString& caption)> RowDownloaded;
};

// The modal window that carries one product through download, unpacking and setup. The
// steps are TDownloadRunner's; the window shows the progress, asks the cancel question and
// shows the messages. Every end closes it; the caller reads Error and UpdateInstaller.
class TDownloadF : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY(TDownloadF)

public:
    TDownloadF(QWidget* AOwner, TDownloadContext context);
    ~TDownloadF() override;

    TInstallerObject* InstallerObject = nullptr;  // not owned
    bool OnlyDownload = false;
    QString DownloadDirectory;
    bool Error = false;
    bool UpdateInstaller = false;
    bool Cancelled = false;  // the user's cancel took effect (Error too)
    bool FormIlk = true;
    // This product's place in the processing run ("2 / 3"); 0 when it is not told.
    int RunIndex = 0;
    int RunCount = 0;

    TZTFormHeader* ZTFormHeader1 = nullptr;
    TsLabel* LabelProgramAdi = nullptr;
    TsLabel* LabelYukluSurum = nullptr;
    TsLabel* LabelGuncelSurum = nullptr;
    TsLabel* LabelLink = nullptr;
    TsLabel* LabelDosyaBoyutu = nullptr;
    TsLabel* LabelIndirilen = nullptr;
    TsProgressBar* Progress = nullptr;
    TsLabel* LabelAdim = nullptr;  // the step under way
    TsButton* sButton1 = nullptr;
    QTimer* TimerGet = nullptr;
    TDownloadRunner* Runner = nullptr;

    void FormShow();
    void TimerGetTimer();
    void sButton1Click();

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;  // Escape asks the cancel question

private:
    QString translate(const QString& text) const;
    void connectRunner();
    void finish();

    TDownloadContext context_;
    bool closing_ = false;
    bool cancelConfirmed_ = false;
};
