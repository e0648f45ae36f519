#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

#include "ztlib/FileSearch.h"

class QMetaObject;
class QWidget;

// General services for the application's windows: message boxes, the silent-abort input
// check, opening addresses, the computer name, focus and the caption translation `_`.
class TZtGenelCmp : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY(TZtGenelCmp)

public:
    explicit TZtGenelCmp(QObject* AOwner = nullptr);
    ~TZtGenelCmp() override;

    // Links; the component owns neither.
    QPointer<TFileSearch> FileSearch;
    // Shows a tip at `control` with `text` under `header` for `visibleMs`; nothing in this
    // program links one, so every message is a box.
    using BalloonHintFn = std::function<void(QWidget* control, const QString& text,
                                             const QString& header, int visibleMs)>;
    BalloonHintFn BalloonHint;

    // An information box (kind 1 always; another kind a balloon tip at `Control` when one is
    // linked). Returns when the box is closed.
    void MesajBilgi(const QString& Mesaj, quint16 MesajTipiA, QWidget* Control);
    // When `Sart` holds: focuses `Control`, shows the box, then ends the calling event handler
    // with qorvel::SilentAbort (so the handler must run under qorvel::guarded).
    void MesajBilgiExit(bool Sart, const QString& Mesaj, quint16 MesajTipiA, QWidget* Control);
    // A Yes/No box; `Pos` is the default button flag (0 or 256), `Iconx` the icon flag.
    // Returns 6 (Yes) or 7 (No).
    int MesajYESNO(const QString& Mesaj, int Pos, int Iconx);
    void WebTo(const QString& Adress);
    QString GetMachine();
    QString AccellTemizle(const QString& MenuCaption);
    // Brings the tab page that holds `Comp` forward, then focuses `Comp` when it and its
    // window are visible and enabled.
    void SetFocus(QWidget* Comp);
    // The nearest parent of `ActiveComp` of class `CompClass` (or derived), up to and
    // including the first window; `ActiveComp` itself is not tested.
    QObject* ComponentParentBulClass(QObject* ActiveComp, const QMetaObject& CompClass);

    QString _(const QString& Value);
    QString LangStrEncode(const QString& Value);
    QString LangStrDecode(const QString& Value);
    QString EncodeLineBreak(const QString& Value, const QString& Seperator);
    QString DecodeLineBreak(const QString& Value, const QString& Seperator);
    void ControlDilYukle(QWidget* Control);
};
