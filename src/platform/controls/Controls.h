#pragma once

#include <QEvent>
#include <QObject>
#include <QString>
#include <QWidget>
#include <functional>

// What the control kinds share: the alignment within the parent, the design's Tag, the hint
// with its display switch, and the control's own visible and enabled flags.
namespace qorvel {
Q_NAMESPACE

// Placement inside the parent's client area. Top-aligned controls stack from the top in the
// order of their top edge, bottom-aligned ones from the bottom, then left, right, and the
// client-aligned ones take what is left.
enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
Q_ENUM_NS(TAlign)

// A plain event: who raised it.
using TNotifyEvent = std::function<void(QObject* Sender)>;

// What a component is told about another one of its window (see TZTFormHeader::Notification).
enum TOperation { opInsert, opRemove };
Q_ENUM_NS(TOperation)

// Registers `control` with its parent's alignment (see ControlsAlign.h); alNone withdraws it.
void ApplyAlign(QWidget* control, TAlign align);

// The application's main window, set by the program's start; components look for
// configuration hooks on it.
QWidget* MainForm();
void SetMainForm(QWidget* form);

// The part of a hint before the first "|".
QString GetShortHint(const QString& hint);

// Storage and behaviour behind QORVEL_CONTROL_PROPERTIES, mixed into each control kind.
template <class Base>
class TControl : public Base {
public:
    using Base::Base;

    QString Hint() const { return FHint; }
    void SetHint(const QString& value) {
        FHint = value;
        applyHint();
    }
    // A hint is shown as a tooltip only while ShowHint is on.
    bool ShowHint() const { return FShowHint; }
    void SetShowHint(bool value) {
        FShowHint = value;
        applyHint();
    }
    int Tag() const { return FTag; }
    void SetTag(int value) { FTag = value; }
    // The control's own flags, whatever its parent's state.
    bool Visible() const { return !this->isHidden(); }
    void SetVisible(bool value) { this->setVisible(value); }
    bool Enabled() const { return !this->testAttribute(Qt::WA_ForceDisabled); }
    void SetEnabled(bool value) { this->setEnabled(value); }
    TAlign Align() const { return FAlign; }
    void SetAlign(TAlign value) {
        FAlign = value;
        ApplyAlign(this, value);
    }

protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::ParentChange && FAlign != alNone)
            ApplyAlign(this, FAlign);
        return Base::event(e);
    }

private:
    void applyHint() { this->setToolTip(FShowHint ? GetShortHint(FHint) : QString()); }

    QString FHint;
    bool FShowHint = false;
    int FTag = 0;
    TAlign FAlign = alNone;
};

}  // namespace qorvel

// The properties every control kind publishes by name (the window translation and the
// windows' own code look them up at run time). Use inside a class derived from TControl<>.
#define QORVEL_CONTROL_PROPERTIES                                       \
    Q_PROPERTY(QString Hint READ Hint WRITE SetHint)                    \
    Q_PROPERTY(bool ShowHint READ ShowHint WRITE SetShowHint)           \
    Q_PROPERTY(int Tag READ Tag WRITE SetTag)                           \
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible STORED false) \
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled STORED false) \
    Q_PROPERTY(qorvel::TAlign Align READ Align WRITE SetAlign)
