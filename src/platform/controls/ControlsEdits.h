#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStringList>
#include <memory>

#include "platform/controls/Controls.h"

class QLabel;
class TsEdit;

// The caption an edit carries beside it (shown left of the edit while Active). Not a child
// object of the edit: the edit holds it as a part of itself.
class TsBoundLabel : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY(TsBoundLabel)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool Active READ Active WRITE SetActive)

public:
    explicit TsBoundLabel(QWidget* control);
    ~TsBoundLabel() override;

    QString Caption() const { return FCaption; }
    void SetCaption(const QString& value);
    bool Active() const { return FActive; }
    void SetActive(bool value);
    // Places the label beside its control again (after the control moved or changed parent).
    void UpdatePosition();

private:
    QWidget* FControl;
    QPointer<QLabel> FLabel;
    QString FCaption;
    bool FActive = false;
};

// The skinned edit: Text, a grey TextHint while empty, and a BoundLabel.
class TsEdit : public qorvel::TControl<QLineEdit> {
    Q_OBJECT
    Q_DISABLE_COPY(TsEdit)
    QORVEL_CONTROL_PROPERTIES
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(QString TextHint READ TextHint WRITE SetTextHint)
    Q_PROPERTY(QObject* BoundLabel READ BoundLabel)

public:
    explicit TsEdit(QWidget* parent = nullptr);
    ~TsEdit() override;

    QString Text() const { return text(); }
    void SetText(const QString& value) { setText(value); }
    QString TextHint() const { return placeholderText(); }
    void SetTextHint(const QString& value) { setPlaceholderText(value); }
    TsBoundLabel* BoundLabel() const { return FBoundLabel.get(); }

protected:
    bool event(QEvent* e) override;

private:
    std::unique_ptr<TsBoundLabel> FBoundLabel;
};

// A box for a whole number: digits only, at most as many as DisplayFormat has "#" signs;
// Value is 0 while the box is empty.
class TsNumberEdit : public qorvel::TControl<QLineEdit> {
    Q_OBJECT
    Q_DISABLE_COPY(TsNumberEdit)
    QORVEL_CONTROL_PROPERTIES
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(int Value READ Value WRITE SetValue)

public:
    explicit TsNumberEdit(QWidget* parent = nullptr);
    ~TsNumberEdit() override;

    QString Text() const { return text(); }
    void SetText(const QString& value) { setText(value); }
    int Value() const;
    void SetValue(int value);
    QString DisplayFormat() const { return FDisplayFormat; }
    void SetDisplayFormat(const QString& value);

private:
    QString FDisplayFormat;
};

enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

// The skinned memo. Text joins the lines with CR LF; assigning Text or Lines accepts any line
// ends.
class TsMemo : public qorvel::TControl<QPlainTextEdit> {
    Q_OBJECT
    Q_DISABLE_COPY(TsMemo)
    QORVEL_CONTROL_PROPERTIES
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(QStringList Lines READ Lines WRITE SetLines)

public:
    explicit TsMemo(QWidget* parent = nullptr);
    ~TsMemo() override;

    QString Text() const;
    void SetText(const QString& value);
    QStringList Lines() const;
    void SetLines(const QStringList& value);
    bool ReadOnly() const { return isReadOnly(); }
    void SetReadOnly(bool value) { setReadOnly(value); }
    bool WordWrap() const { return lineWrapMode() != QPlainTextEdit::NoWrap; }
    void SetWordWrap(bool value);
    TScrollStyle ScrollBars() const { return FScrollBars; }
    void SetScrollBars(TScrollStyle value);

private:
    TScrollStyle FScrollBars = ssNone;
};

enum TComboBoxStyle { csDropDown, csDropDownList };

// The skinned combo box: Items, ItemIndex (-1 for none) and Text. Assigning Items leaves no
// entry selected.
class TsComboBox : public qorvel::TControl<QComboBox> {
    Q_OBJECT
    Q_DISABLE_COPY(TsComboBox)
    QORVEL_CONTROL_PROPERTIES
    Q_PROPERTY(QStringList Items READ Items WRITE SetItems)
    Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)
    Q_PROPERTY(QString Text READ Text WRITE SetText)

public:
    explicit TsComboBox(QWidget* parent = nullptr);
    ~TsComboBox() override;

    QStringList Items() const;
    void SetItems(const QStringList& value);
    int ItemIndex() const { return currentIndex(); }
    void SetItemIndex(int value) { setCurrentIndex(value); }
    QString Text() const { return currentText(); }
    // In a drop-down list the text selects the entry that equals it (or none).
    void SetText(const QString& value);
    TComboBoxStyle Style() const { return isEditable() ? csDropDown : csDropDownList; }
    void SetStyle(TComboBoxStyle value) { setEditable(value == csDropDown); }

    void showPopup() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Escape closed the open list; its key press, which follows, is the list's too.
    bool FEscapeClosedList = false;
};

// The list of the machine's fixed drives ("C:", "D:" ...), the drive of first installs.
class TDriveComboBox : public TsComboBox {
    Q_OBJECT
    Q_DISABLE_COPY(TDriveComboBox)

public:
    // Lists the fixed drives and selects C (or the first drive when there is no C).
    explicit TDriveComboBox(QWidget* parent = nullptr);
    ~TDriveComboBox() override;

    // The selected drive's letter (upper case), or a null character when none is selected.
    QChar Drive() const;
    // Selects the given drive (either case); false, and the selection unchanged, when the
    // list does not hold it.
    bool SetDrive(QChar letter);
};
