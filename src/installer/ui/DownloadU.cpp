#include "installer/ui/DownloadU.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <algorithm>

#include "installer/base/Genel.h"
#include "installer/list/InstallerClasses.h"
#include "installer/run/DownloadRunner.h"
#include "installer/run/ProcessingRun.h"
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

// The product whose package comes in while this one is set up, and how far it is. The
// percent sign goes before the number in Turkish; the language file places it for English.
constexpr char NextPackageOf[] = "sonraki paket (%1): %%2";
constexpr char NextPackageOfWaiting[] = "sonraki paket (%1): diskte yer bekleniyor";

TsLabel* makeLabel(QWidget* parent, const QString& caption, int left, int top, int width) {
    auto* label = new TsLabel(parent);
    label->SetCaption(caption);
    // A value longer than its room (a long link, a long name) ends with "..." inside the
    // window rather than running past its edge.
    label->SetAutoSize(false);
    label->SetEllipsisPosition(epEndEllipsis);
    label->setGeometry(left, top, width, RowHeight - 4);
    return label;
}

}  // namespace

TDownloadF::TDownloadF(QWidget* AOwner, TDownloadView view, TProcessingRun* run)
    : QDialog(AOwner), view_(std::move(view)), run_(run) {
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
    LabelAdim->SetEllipsisPosition(epEndEllipsis);
    LabelAdim->setGeometry(CaptionLeft, progressTop + 24, FormWidth - 2 * CaptionLeft,
                           RowHeight - 4);
    // A line of its own for the next product's package: beside the step it would not fit.
    LabelSonraki = new TsLabel(this);
    LabelSonraki->SetAutoSize(false);
    LabelSonraki->SetAlignment(Qt::AlignHCenter);
    LabelSonraki->SetEllipsisPosition(epEndEllipsis);
    LabelSonraki->setGeometry(CaptionLeft, progressTop + 24 + RowHeight,
                              FormWidth - 2 * CaptionLeft, RowHeight - 4);
    const int buttonTop = progressTop + 24 + 2 * RowHeight;
    sButton1 = new TsButton(this);
    sButton1->SetCaption(QStringLiteral("İptal Et"));
    sButton1->setGeometry((FormWidth - 100) / 2, buttonTop, 100, 26);
    connect(sButton1, &QPushButton::clicked, this, &TDownloadF::sButton1Click);
    setFixedSize(FormWidth, buttonTop + 38);

    if (run_)
        connectRun();

    if (view_.FileSearch != nullptr) {
        qorvel::trs::DilDosyasiYukle(*view_.FileSearch, this, false);
    }
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
}

TDownloadF::~TDownloadF() {
    // Gone with its owner while its product runs: the program is ending, so is the run.
    if (run_ && !closing_)
        run_->Stop();
}

QString TDownloadF::translate(const QString& text) const {
    return Translated(view_.TranslateText, text);
}

void TDownloadF::connectRun() {
    connect(run_, &TProcessingRun::TransferBegins, this, [this](qint64 length) {
        LabelDosyaBoyutu->SetCaption(QString::number(length));
        LabelIndirilen->SetCaption(QStringLiteral("0"));
    });
    connect(run_, &TProcessingRun::ProgressChanged, this,
            [this](int percent, qint64 received, qint64 total) {
                Progress->SetMin(0);
                Progress->SetMax(100);
                Progress->SetPosition(percent);
                LabelDosyaBoyutu->SetCaption(SizeText64(total));
                LabelIndirilen->SetCaption(SizeText64(received));
            });
    // The last progress report may be up to 200 ms old: the whole count is shown at the end.
    connect(run_, &TProcessingRun::TransferEnded, this, [this](qint64 received) {
        Progress->SetPosition(Progress->Max());
        LabelIndirilen->SetCaption(SizeText64(received));
    });
    connect(run_, &TProcessingRun::LookAheadChanged, this,
            [this](TInstallerObject* next, TLookAheadState state, int percent) {
                ShowLookAhead(state, percent, next ? next->ProgramAdi : QString());
            });
    connect(run_, &TProcessingRun::LinkChanged, this, [this](const QString& address) {
        LabelLink->SetCaption(address);
        LabelLink->setToolTip(address);  // whole, when the line cuts it short
    });
    connect(run_, &TProcessingRun::StepChanged, this,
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
}

void TDownloadF::ShowLookAhead(TLookAheadState state, int percent, const QString& product) {
    const auto lineFor = [&](const QString& name) {
        if (state == TLookAheadState::Transferring || state == TLookAheadState::Held)
            return translate(QString::fromUtf8(NextPackageOf))
                .arg(name, QString::number(std::clamp(percent, 0, 100)));
        if (state == TLookAheadState::Waiting)
            return translate(QString::fromUtf8(NextPackageOfWaiting)).arg(name);
        return QString();
    };
    QString next = lineFor(product);
    // A name too long for the line is cut short, so that the percent or the wait still shows.
    const QFontMetrics metrics = LabelSonraki->fontMetrics();
    const int over = metrics.horizontalAdvance(next) - LabelSonraki->width();
    if (over > 0 && !product.isEmpty())
        next = lineFor(metrics.elidedText(product, Qt::ElideRight,
                                          std::max(0, metrics.horizontalAdvance(product) - over)));
    LabelSonraki->SetCaption(next);
    // The transfer ahead can be cancelled while the setup cannot.
    sButton1->setEnabled(run_ && run_->Cancellable());
}

void TDownloadF::FormShow() {
    if (InstallerObject == nullptr) {
        return;
    }
    LabelProgramAdi->SetCaption(InstallerObject->ProgramAdi);
    LabelYukluSurum->SetCaption(InstallerObject->InstalledVersion);
    LabelGuncelSurum->SetCaption(InstallerObject->WebVersion);
    LabelLink->SetCaption(InstallerObject->DownloadAdres);
    LabelLink->setToolTip(InstallerObject->DownloadAdres);
    LabelDosyaBoyutu->SetCaption(QStringLiteral("0"));
    LabelIndirilen->SetCaption(QStringLiteral("0"));
    // Its package came in while the product before it was set up: no transfer follows, so
    // the window shows it whole.
    const TDownloadRunner* runner = run_ ? run_->Runner() : nullptr;
    if (runner && runner->InstallerObject() == InstallerObject && runner->Outcome().PackageHeld) {
        const QString size = SizeText64(QFileInfo(runner->PartFile()).size());
        LabelDosyaBoyutu->SetCaption(size);
        LabelIndirilen->SetCaption(size);
        Progress->SetMin(0);
        Progress->SetMax(100);
        Progress->SetPosition(100);
    }
}

void TDownloadF::sButton1Click() {
    if (!run_ || !run_->Cancellable()) {
        return;
    }
    QPointer<TDownloadF> alive(this);
    const int answer =
        view_.Genel != nullptr
            ? view_.Genel->MesajYESNO(translate(QStringLiteral("İptal etmek istiyor musunuz.")),
                                      qorvel::mb::DefButton2, qorvel::mb::IconQuestion)
            : qorvel::mb::IdNo;
    // The request ran on while the question was up: it may have ended meanwhile.
    if (alive && run_ && answer == qorvel::mb::IdYes) {
        run_->Cancel();
    }
}

void TDownloadF::Finish(const TProductRecord& record) {
    Error = record.Result == TProductResult::Failed || record.Result == TProductResult::Cancelled;
    Cancelled = record.Result == TProductResult::Cancelled;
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
