/*
 * Implements TZtGenelCmp's window services. Message box captions and button words pass through
 * `_`, which looks each text up in the linked FileSearch. SetFocus and ComponentParentBulClass
 * share one parent walk that stops at the first window. The language calls are thin wrappers over
 * qorvel::lang.
 */
#include "ztlib/ui/ZtGenelU.h"

#include <QMetaObject>
#include <QStackedWidget>
#include <QTabWidget>
#include <QWidget>

#include "platform/SilentAbort.h"
#include "platform/controls/MessageBoxes.h"
#include "platform/os/Process.h"
#include "platform/os/System.h"
#include "ztlib/LangCoding.h"
#include "ztlib/ui/FormTranslation.h"

namespace {

// Non-widget objects never count as windows, so the walk climbs through them.
bool isForm(const QObject* object) {
    const auto* widget = qobject_cast<const QWidget*>(object);
    return widget && widget->isWindow();
}

// The parent walk shared by ComponentParentBulClass and SetFocus: every parent is tested
// before the form test, so the first window reached is tested too.
template <class Pred>
QObject* parentWhere(QObject* start, Pred matches) {
    QObject* c = start;
    // A starting object that is itself a window tests nothing and yields nullptr, as does running
    // out of parents before reaching a window.
    if (!c)
        return nullptr;
    while (!isForm(c)) {
        c = c->parent();
        if (!c)
            return nullptr;
        if (matches(c))
            return c;
    }
    return nullptr;
}

// A page of a QTabWidget sits in the tab widget's internal stack.
QTabWidget* tabWidgetOfPage(const QObject* object) {
    const auto* page = qobject_cast<const QWidget*>(object);
    if (!page)
        return nullptr;
    // Both hops are needed: the page's parent is the tab widget's stack, and that stack's parent
    // is the tab widget.
    auto* stack = qobject_cast<QStackedWidget*>(page->parentWidget());
    auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
    // The indexOf test keeps a widget that merely sits in some other stack under a tab widget from
    // being taken for a page.
    return tabs && tabs->indexOf(const_cast<QWidget*>(page)) >= 0 ? tabs : nullptr;
}

}  // namespace

TZtGenelCmp::TZtGenelCmp(QObject* AOwner) : QObject(AOwner) {}

TZtGenelCmp::~TZtGenelCmp() = default;

void TZtGenelCmp::MesajBilgi(const QString& Mesaj, quint16 MesajTipiA, QWidget* Control) {
    if (MesajTipiA != 1 && Control && BalloonHint) {
        // The tip stays for 5000 ms, and this call returns without waiting for it.
        BalloonHint(Control, Mesaj, _(QStringLiteral("Bilgi")), 5000);
        return;
    }
    const QString caption =
        qorvel::applicationTitle() + QLatin1String(" - ") + _(QStringLiteral("Bilgi"));
    // The lambda lets the box translate its button words through `_` as well.
    qorvel::messageBox(Mesaj, caption, qorvel::mb::IconInformation + qorvel::mb::Ok,
                       [this](const QString& word) { return _(word); });
}

void TZtGenelCmp::MesajBilgiExit(bool Sart, const QString& Mesaj, quint16 MesajTipiA,
                                 QWidget* Control) {
    if (!Sart)
        return;
    if (Control)
        SetFocus(Control);
    MesajBilgi(Mesaj, MesajTipiA, Control);
    // The abort comes only after the box has closed, so the user sees the message before the
    // handler ends.
    qorvel::abortSilently();
}

int TZtGenelCmp::MesajYESNO(const QString& Mesaj, int Pos, int Iconx) {
    const QString caption =
        qorvel::applicationTitle() + QLatin1Char(' ') + _(QStringLiteral("Soru"));
    return qorvel::messageBox(Mesaj, caption, Pos + Iconx + qorvel::mb::YesNo,
                              [this](const QString& word) { return _(word); });
}

void TZtGenelCmp::WebTo(const QString& Adress) {
    qorvel::os::ShellRequest request;
    request.verb = "OPEN";
    request.file = Adress.toStdString();
    request.show = qorvel::os::SwShowNormal;
    qorvel::os::shellExecute(request);  // a failure is not reported
}

QString TZtGenelCmp::GetMachine() {
    return QString::fromStdString(qorvel::os::computerName());
}

QString TZtGenelCmp::AccellTemizle(const QString& MenuCaption) {
    return qorvel::lang::AccellTemizle(MenuCaption);
}

QObject* TZtGenelCmp::ComponentParentBulClass(QObject* ActiveComp, const QMetaObject& CompClass) {
    return parentWhere(ActiveComp,
                       [&](const QObject* c) { return c->metaObject()->inherits(&CompClass); });
}

void TZtGenelCmp::SetFocus(QWidget* Comp) {
    if (!Comp)
        return;
    // Only the nearest enclosing page is brought forward, so a tab widget further out keeps its
    // current page. The page is switched before the visibility test below, so a control on a
    // hidden page can still receive focus.
    if (QObject* page = parentWhere(Comp, [](const QObject* c) { return tabWidgetOfPage(c); }))
        tabWidgetOfPage(page)->setCurrentWidget(static_cast<QWidget*>(page));
    QWidget* form = Comp->window();
    if (Comp->isVisible() && Comp->isEnabled() && form && form->isVisible() && form->isEnabled())
        Comp->setFocus(Qt::OtherFocusReason);
}

QString TZtGenelCmp::_(const QString& Value) {
    if (!FileSearch)
        return LangStrDecode(Value);
    // A non-empty result counts as a match, and DonusDegeri holds the matched value, which is then
    // decoded. Without a FileSearch, or without a match, the decoded input itself is returned.
    const QString result = FileSearch->Find(LangStrEncode(Value), true);
    if (!result.isEmpty())
        return LangStrDecode(FileSearch->DonusDegeri());
    return LangStrDecode(Value);
}

QString TZtGenelCmp::LangStrEncode(const QString& Value) {
    return qorvel::lang::LangStrEncode(Value);
}

QString TZtGenelCmp::LangStrDecode(const QString& Value) {
    return qorvel::lang::LangStrDecode(Value);
}

QString TZtGenelCmp::EncodeLineBreak(const QString& Value, const QString& Seperator) {
    return qorvel::lang::EncodeLineBreak(Value, Seperator);
}

QString TZtGenelCmp::DecodeLineBreak(const QString& Value, const QString& Seperator) {
    return qorvel::lang::DecodeLineBreak(Value, Seperator);
}

void TZtGenelCmp::ControlDilYukle(QWidget* Control) {
    // Without a linked FileSearch, the control keeps its captions unchanged.
    if (FileSearch)
        qorvel::trs::DilDosyasiYukle(*FileSearch, Control, false);
}
