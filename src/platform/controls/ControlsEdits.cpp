/*
 * Implements the skinned edit, number edit, memo, combo box and drive list. An edit owns a
 * TsBoundLabel, which makes a QLabel as a sibling in the edit's parent and places it left of the
 * edit after every move, resize, parent, font or visibility change the edit reports. The number
 * edit limits input through a digit-only validator built from DisplayFormat, and the memo converts
 * between CR LF and Qt's plain newline at its Text boundary. The combo box watches its popup's
 * view so an Escape that closes the list is not delivered to the dialog as well.
 */
#include "platform/controls/ControlsEdits.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QTimer>

#include "platform/controls/Graphics.h"
#include "platform/os/System.h"

// The control is kept as a plain pointer; TsEdit owns this object and destroys it with itself.
TsBoundLabel::TsBoundLabel(QWidget* control) : FControl(control) {}

TsBoundLabel::~TsBoundLabel() {
    // The label's parent is the control's parent, not this object, so it is deleted here; the
    // QPointer is null when that parent already destroyed it.
    delete FLabel;
}

void TsBoundLabel::SetCaption(const QString& value) {
    FCaption = value;
    UpdatePosition();
}

void TsBoundLabel::SetActive(bool value) {
    FActive = value;
    UpdatePosition();
}

void TsBoundLabel::UpdatePosition() {
    QWidget* parent = FControl->parentWidget();
    // With no parent or while inactive there is nowhere to show the label: it is hidden but kept.
    if (!FActive || !parent) {
        if (FLabel)
            FLabel->hide();
        return;
    }
    // A label under a former parent is replaced: it must be the control's sibling to share its
    // coordinates.
    if (!FLabel || FLabel->parentWidget() != parent) {
        delete FLabel;
        FLabel = new QLabel(parent);
    }
    FLabel->setText(FCaption);
    FLabel->setFont(FControl->font());
    // Sized to the new caption and font before its width and height are used for placing.
    FLabel->adjustSize();
    const QRect g = FControl->geometry();
    // The right edge sits 6 pixels left of the control, centred vertically: an edit at (100,40)
    // sized 121x21 and a 50x15 label put the label at (44,43).
    FLabel->move(g.left() - FLabel->width() - 6, g.top() + (g.height() - FLabel->height()) / 2);
    // isHidden follows the control's own flag, so the label also shows under a parent not yet on
    // screen.
    FLabel->setVisible(!FControl->isHidden());
}

TsEdit::TsEdit(QWidget* parent)
    : TControl(parent), FBoundLabel(std::make_unique<TsBoundLabel>(this)) {
    resize(121, 21);
}

TsEdit::~TsEdit() = default;

bool TsEdit::event(QEvent* e) {
    // The base runs first, so geometry and parent are already current when the label is placed.
    const bool result = TControl::event(e);
    switch (e->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::ParentChange:
        case QEvent::ShowToParent:
        case QEvent::HideToParent:
        case QEvent::FontChange:
            FBoundLabel->UpdatePosition();
            break;
        default:
            break;
    }
    return result;
}

TsNumberEdit::TsNumberEdit(QWidget* parent) : TControl(parent) {
    resize(121, 21);
    SetDisplayFormat(QString());
}

TsNumberEdit::~TsNumberEdit() = default;

int TsNumberEdit::Value() const {
    bool ok = false;
    // Surrounding spaces are ignored; empty text or a number too big for int gives 0.
    const int value = text().trimmed().toInt(&ok);
    return ok ? value : 0;
}

void TsNumberEdit::SetValue(int value) {
    setText(QString::number(value));
}

void TsNumberEdit::SetDisplayFormat(const QString& value) {
    FDisplayFormat = value;
    // Each '#' allows one digit, "####" giving \d{0,4}; without any '#' nine digits are allowed,
    // which always fit in an int.
    const qsizetype digits = value.count(u'#');
    const QString pattern =
        digits > 0 ? QStringLiteral("\\d{0,%1}").arg(digits) : QStringLiteral("\\d{0,9}");
    setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), this));
}

TsMemo::TsMemo(QWidget* parent) : TControl(parent) {
    resize(185, 89);
    SetScrollBars(ssNone);
}

TsMemo::~TsMemo() = default;

QString TsMemo::Text() const {
    QString text = toPlainText();
    // The document holds '\n' between lines; each becomes CR LF, so "a\nb" reads back as "a\r\nb".
    text.replace(u'\n', QStringLiteral("\r\n"));
    return text;
}

void TsMemo::SetText(const QString& value) {
    QString text = value;
    // CR LF is folded before lone CR, so "a\r\nb\rc" becomes three lines, not four.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    setPlainText(text);
}

QStringList TsMemo::Lines() const {
    // An empty document gives no lines rather than one empty line.
    if (document()->isEmpty())
        return {};
    return toPlainText().split(u'\n');
}

void TsMemo::SetLines(const QStringList& value) {
    // A line holding line ends of its own is split further by SetText.
    SetText(value.join(u'\n'));
}

void TsMemo::SetWordWrap(bool value) {
    setLineWrapMode(value ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

void TsMemo::SetScrollBars(TScrollStyle value) {
    FScrollBars = value;
    // ssBoth turns on both; each bar is always shown or always hidden, never automatic.
    const bool h = value == ssHorizontal || value == ssBoth;
    const bool v = value == ssVertical || value == ssBoth;
    setHorizontalScrollBarPolicy(h ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(v ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

TsComboBox::TsComboBox(QWidget* parent) : TControl(parent) {
    resize(145, 21);
}

void TsComboBox::paintEvent(QPaintEvent* event) {
    TControl::paintEvent(event);
    // A list without a text box has no caret: the frame shows where the keys go.
    if (hasFocus() && !isEditable()) {
        QPainter p(this);
        qorvel::DrawFocusFrame(p, rect().adjusted(2, 2, -20, -2));
    }
}

TsComboBox::~TsComboBox() = default;

void TsComboBox::showPopup() {
    TControl::showPopup();
    // Ahead of the list's own filter, which closes the list on Escape's shortcut check but
    // lets the key press go on to the dialog, where it would cancel.
    view()->installEventFilter(this);
}

bool TsComboBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view() && event->type() == QEvent::ShortcutOverride &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel) && view()->isVisible()) {
        FEscapeClosedList = true;
        // The key press comes within this same delivery; nothing later is held back.
        QTimer::singleShot(0, this, [this] { FEscapeClosedList = false; });
    }
    return TControl::eventFilter(watched, event);
}

void TsComboBox::keyPressEvent(QKeyEvent* event) {
    // The press following the list's own closing Escape is accepted and dropped, so the dialog
    // does not cancel.
    if (FEscapeClosedList && event->matches(QKeySequence::Cancel)) {
        FEscapeClosedList = false;
        event->accept();
        return;
    }
    TControl::keyPressEvent(event);
}

QStringList TsComboBox::Items() const {
    QStringList items;
    items.reserve(count());
    for (int i = 0; i < count(); ++i)
        items << itemText(i);
    return items;
}

void TsComboBox::SetItems(const QStringList& value) {
    // As many entries as before (a translated list): new texts in place, so pictures and item
    // data stay.
    if (value.size() == count()) {
        for (int i = 0; i < count(); ++i)
            setItemText(i, value[i]);
    } else {
        clear();
        addItems(value);
    }
    // Ends with no entry selected even when the texts stayed the same.
    setCurrentIndex(-1);
}

void TsComboBox::SetText(const QString& value) {
    if (isEditable())
        setEditText(value);
    else
        setCurrentIndex(findText(value, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

TDriveComboBox::TDriveComboBox(QWidget* parent) : TsComboBox(parent) {
    const QIcon icon = QApplication::style()->standardIcon(QStyle::SP_DriveHDIcon);
    for (char letter : qorvel::os::fixedDrives())
        addItem(icon, QStringLiteral("%1:").arg(QChar::fromLatin1(letter).toUpper()));
    // Without a C entry the first drive is selected; with no fixed drives the list stays empty
    // with nothing selected.
    if (!SetDrive(u'C') && count() > 0)
        setCurrentIndex(0);
}

TDriveComboBox::~TDriveComboBox() = default;

QChar TDriveComboBox::Drive() const {
    const QString text = currentText();
    // The first character of "D:" upper-cased; an empty currentText means no selection.
    return text.isEmpty() ? QChar() : text.at(0).toUpper();
}

bool TDriveComboBox::SetDrive(QChar letter) {
    // Upper-cased to match the stored entries, so 'd' finds "D:".
    const int index = findText(QStringLiteral("%1:").arg(letter.toUpper()),
                               Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0)
        return false;
    setCurrentIndex(index);
    return true;
}
