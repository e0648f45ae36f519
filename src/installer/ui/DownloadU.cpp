#include "installer/ui/DownloadU.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>

#include "installer/DownloadRunner.h"
#include "installer/Genel.h"
#include "installer/InstallerClasses.h"
#include "platform/controls/ControlsButtons.h"
#include "platform/controls/ControlsLabels.h"
#include "platform/controls/ControlsMisc.h"
#include "platform/controls/MessageBoxes.h"
#include "ztlib/FileSearch.h"
#include "ztlib/ui/FormTranslation.h"
#include "ztlib/ui/ZTFormHeader.h"
#include "ztlib/ui/ZtGenelU.h"

namespace {

constexpr int FormWidth = 460;
constexpr int FirstRowTop = 52;
constexpr int RowHeight = 22;
constexpr int CaptionLeft = 16;
constexpr int ColonLeft = 128;  // room for "Installed Version" before the colon
constexpr int ValueLeft = 140;

TsLabel* makeLabel(QWidget* parent, const QString& caption, int left, int top, int width) {
    auto* label = new TsLabel(parent);
    label->SetCaption(caption);
    label->setGeometry(left, top, width, RowHeight - 4);
    return label;
}

}  // namespace

TDownloadF::TDownloadF(QWidget* AOwner, TDownloadContext context)
    : QDialog(AOwner), context_(std::move(context)) {
    // A single fixed border and no title-bar buttons: the window closes itself.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(AOwner != nullptr ? AOwner->windowTitle() : QString());

    ZTFormHeader1 = new TZTFormHeader(this);
    ZTFormHeader1->SetTitle(QStringLiteral("İndirme"));
    ZTFormHeader1->SetAlign(qorvel::alTop);

    const QString captions[] = {QStringLiteral("Program"),      QStringLiteral("Yüklü Sürüm"),
                                QStringLiteral("Güncel Sürüm"), QStringLiteral("Dosya Linki"),
                                QStringLiteral("Dosya Boyutu"), QStringLiteral("İndirilen")};
    TsLabel** values[] = {&LabelProgramAdi, &LabelYukluSurum,  &LabelGuncelSurum,
                          &LabelLink,       &LabelDosyaBoyutu, &LabelIndirilen};
    for (int i = 0; i < 6; ++i) {
        const int top = FirstRowTop + i * RowHeight;
        makeLabel(this, captions[i], CaptionLeft, top, ColonLeft - CaptionLeft);
        makeLabel(this, QStringLiteral(":"), ColonLeft, top, 8);
        *values[i] = makeLabel(this, QStringLiteral("..."), ValueLeft, top,
                               FormWidth - ValueLeft - CaptionLeft);
    }
    const int progressTop = FirstRowTop + 6 * RowHeight + 8;
    Progress = new TsProgressBar(this);
    Progress->setGeometry(CaptionLeft, progressTop, FormWidth - 2 * CaptionLeft, 18);
    // One line more than the design: which step runs, and the product's place in the run.
    LabelAdim = new TsLabel(this);
    LabelAdim->SetAutoSize(false);
    LabelAdim->SetAlignment(Qt::AlignHCenter);
    LabelAdim->setGeometry(CaptionLeft, progressTop + 24, FormWidth - 2 * CaptionLeft,
                           RowHeight - 4);
    const int buttonTop = progressTop + 24 + RowHeight;
    sButton1 = new TsButton(this);
    sButton1->SetCaption(QStringLiteral("İptal Et"));
    sButton1->setGeometry((FormWidth - 100) / 2, buttonTop, 100, 26);
    connect(sButton1, &QPushButton::clicked, this, &TDownloadF::sButton1Click);
    setFixedSize(FormWidth, buttonTop + 38);

    TimerGet = new QTimer(this);
    TimerGet->setInterval(500);
    TimerGet->setSingleShot(true);
    connect(TimerGet, &QTimer::timeout, this, &TDownloadF::TimerGetTimer);

    Runner = new TDownloadRunner(this);
    connectRunner();

    if (context_.FileSearch != nullptr) {
        qorvel::trs::DilDosyasiYukle(*context_.FileSearch, this, false);
    }
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
}

TDownloadF::~TDownloadF() = default;

QString TDownloadF::translate(const QString& text) const {
    return context_.TranslateText ? context_.TranslateText(text) : text;
}

void TDownloadF::connectRunner() {
    connect(Runner, &TDownloadRunner::DocBegin, this, [this](qint64 length) {
        LabelDosyaBoyutu->SetCaption(QString::number(length));
        LabelIndirilen->SetCaption(QStringLiteral("0"));
    });
    connect(Runner, &TDownloadRunner::ProgressChanged, this,
            [this](int percent, qint64 received, qint64 total) {
                Progress->SetMin(0);
                Progress->SetMax(100);
                Progress->SetPosition(percent);
                LabelDosyaBoyutu->SetCaption(SizeText64(total));
                LabelIndirilen->SetCaption(SizeText64(received));
            });
    // The last progress report may be up to 200 ms old: the whole count is shown at the end.
    connect(Runner, &TDownloadRunner::DocEnd, this, [this](qint64 received) {
        Progress->SetPosition(Progress->Max());
        LabelIndirilen->SetCaption(SizeText64(received));
    });
    connect(Runner, &TDownloadRunner::LinkChanged, this,
            [this](const QString& address) { LabelLink->SetCaption(address); });
    connect(Runner, &TDownloadRunner::MessageRequested, this,
            [this](const QString& text, const QString& detail) {
                // A setup that left the product as it was has no box of its own: the run
                // summary lists the product as not done.
                if (Runner->SetupNotApplied) {
                    return;
                }
                QString message = translate(text);
                if (!detail.isEmpty()) {
                    message += QStringLiteral("\n\n") + detail;
                }
                if (context_.Genel != nullptr) {
                    context_.Genel->MesajBilgi(message, 1, nullptr);
                }
            });
    connect(Runner, &TDownloadRunner::RowDownloaded, this, [this] {
        if (context_.RowDownloaded) {
            context_.RowDownloaded(InstallerObject,
                                   translate(QString::fromUtf8(DownloadTexts::Downloaded)));
        }
    });
    connect(Runner, &TDownloadRunner::RowRefreshed, this, [this] {
        if (context_.RowRefreshed) {
            context_.RowRefreshed(InstallerObject);
        }
    });
    connect(Runner, &TDownloadRunner::StepChanged, this,
            [this](TRunStep, const QString& text, bool cancellable) {
                QString line = translate(text);
                if (RunCount > 1) {
                    line = QStringLiteral("%1 / %2  -  ").arg(RunIndex).arg(RunCount) + line;
                }
                LabelAdim->SetCaption(line);
                sButton1->setEnabled(cancellable);
                // A copy of a large folder does not turn the event loop: show the step now.
                LabelAdim->repaint();
                sButton1->repaint();
            });
    connect(Runner, &TDownloadRunner::Done, this, &TDownloadF::finish);
}

void TDownloadF::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!FormIlk) {
        return;
    }
    FormIlk = false;
    // The first show's work waits (for the counter request), so it runs once the window is
    // on the screen.
    QTimer::singleShot(0, this, &TDownloadF::FormShow);
}

void TDownloadF::FormShow() {
    if (InstallerObject == nullptr) {
        finish();
        return;
    }
    LabelProgramAdi->SetCaption(InstallerObject->ProgramAdi);
    LabelYukluSurum->SetCaption(InstallerObject->InstalledVersion);
    LabelGuncelSurum->SetCaption(InstallerObject->WebVersion);
    LabelLink->SetCaption(InstallerObject->DownloadAdres);
    LabelDosyaBoyutu->SetCaption(QStringLiteral("0"));
    LabelIndirilen->SetCaption(QStringLiteral("0"));

    Runner->InstallerObject = InstallerObject;
    Runner->OnlyDownload = OnlyDownload;
    Runner->DownloadDirectory = DownloadDirectory;
    Runner->WebAddress = context_.WebAddress;
    Runner->KeysConfigured = context_.KeysConfigured;
    Runner->Versions = context_.Versions;
    Runner->Drive = context_.Drive;
    Runner->QuickInstall = context_.QuickInstall;
    Runner->TranslateText = context_.TranslateText;
    QPointer<TDownloadF> alive(this);
    if (Runner->Prepare() && alive) {
        TimerGet->start();
    }
}

void TDownloadF::TimerGetTimer() {
    TimerGet->stop();
    Runner->Transfer();  // ends in Done, which closes the window
}

void TDownloadF::sButton1Click() {
    if (!Runner->Cancellable()) {
        return;
    }
    QPointer<TDownloadF> alive(this);
    const int answer =
        context_.Genel != nullptr
            ? context_.Genel->MesajYESNO(translate(QStringLiteral("İptal etmek istiyor musunuz.")),
                                         qorvel::mb::DefButton2, qorvel::mb::IconQuestion)
            : qorvel::mb::IdNo;
    // The request ran on while the question was up: it may have ended meanwhile.
    if (alive && answer == qorvel::mb::IdYes) {
        cancelConfirmed_ = true;
        Runner->Cancel();
    }
}

void TDownloadF::finish() {
    Error = Error || Runner->Error;
    UpdateInstaller = Runner->UpdateInstaller;
    Cancelled = Runner->Cancelled || (Error && cancelConfirmed_);
    closing_ = true;
    done(Error ? QDialog::Rejected : QDialog::Accepted);
}

// Escape and a close request from the window manager ask what the cancel button asks.
void TDownloadF::reject() {
    if (closing_) {
        QDialog::reject();
    } else {
        sButton1Click();
    }
}
