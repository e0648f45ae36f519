/*
 * Turns Windows-style message box flags into a MessageBoxRequest and either hands it to a test
 * answerer or shows it as a modal Qt box. describeMessageBox derives the buttons, icon, default
 * button and cancellability from the flag bits, and passes the button captions through the
 * translator. messageBox adds the owner, then checks the single process-wide answerer slot before
 * falling back to showModal. ModalBox adds letter shortcuts, and in boxes that are not cancellable
 * it refuses Escape and closing. mnemonicOf is used both when captions are described and when keys
 * are matched, so a button answers to the letter of its shown caption.
 */
#include "platform/controls/MessageBoxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSpacerItem>
#include <QWidget>
#include <algorithm>

namespace qorvel {

namespace {

MessageBoxAnswerer& answererSlot() {
    // A function-local static, created on first use and shared by setMessageBoxAnswerer and
    // messageBox; it stays empty until an answerer is set.
    static MessageBoxAnswerer answerer;
    return answerer;
}

QMessageBox::StandardButton standardButton(int answer) {
    switch (answer) {
        case mb::IdOk:
            return QMessageBox::Ok;
        case mb::IdCancel:
            return QMessageBox::Cancel;
        case mb::IdAbort:
            return QMessageBox::Abort;
        case mb::IdRetry:
            return QMessageBox::Retry;
        case mb::IdIgnore:
            return QMessageBox::Ignore;
        case mb::IdYes:
            return QMessageBox::Yes;
        case mb::IdNo:
            return QMessageBox::No;
        default:
            return QMessageBox::NoButton;
    }
}

QMessageBox::Icon boxIcon(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Error:
            return QMessageBox::Critical;
        case MessageIcon::Question:
            return QMessageBox::Question;
        case MessageIcon::Warning:
            return QMessageBox::Warning;
        case MessageIcon::Information:
            return QMessageBox::Information;
        case MessageIcon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

// The letter after a button caption's "&" (not "&&"), upper-cased; none when it has none.
QChar mnemonicOf(const QString& caption) {
    // "Yeniden &Dene" gives 'D' and "A&&B" gives none. A trailing "&" also gives none, because the
    // loop needs a character after it.
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != u'&')
            continue;
        if (caption[i + 1] != u'&')
            return caption.mid(i + 1, 1).toUpper().front();
        ++i;
    }
    return {};
}

// Yes/No and Abort/Retry/Ignore boxes can only be left by choosing a button. As on Windows,
// a button answers to its letter alone as well as with Alt.
class ModalBox : public QMessageBox {
public:
    ModalBox(bool cancellable, QWidget* owner) : QMessageBox(owner), cancellable_(cancellable) {}

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // In a box that is not cancellable, Escape is swallowed, so it neither clicks a button nor
        // rejects the box.
        if (!cancellable_ && event->matches(QKeySequence::Cancel)) {
            event->accept();
            return;
        }
        // Shift and keypad are ignored so that an upper-case or keypad letter still counts.
        // Control or other modifiers fall through to the stock handling.
        const Qt::KeyboardModifiers mods =
            event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
        if ((mods == Qt::NoModifier || mods == Qt::AltModifier) && event->text().size() == 1) {
            const QChar letter = event->text().toUpper().front();
            for (QAbstractButton* button : buttons()) {
                // The null check keeps a key with no letter from matching a caption without a
                // mnemonic, whose mnemonicOf is also null. Disabled buttons are skipped.
                if (!letter.isNull() && mnemonicOf(button->text()) == letter &&
                    button->isEnabled()) {
                    event->accept();
                    button->click();
                    return;
                }
            }
        }
        QMessageBox::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override {
        if (!cancellable_) {
            event->ignore();
            return;
        }
        QMessageBox::closeEvent(event);
    }

private:
    bool cancellable_;
};

int showModal(const MessageBoxRequest& request) {
    // Events keep running while the box is up; should its owner be destroyed meanwhile, the
    // owner takes the box with it, so the box lives on the heap and is watched.
    QPointer<ModalBox> box = new ModalBox(request.cancellable, request.owner);
    // ApplicationModal blocks every other window, not only the owner.
    box->setWindowModality(Qt::ApplicationModal);
    box->setWindowTitle(request.caption);
    box->setTextFormat(Qt::PlainText);  // texts carry product names and paths, never markup
    QString shown = request.text;
    box->setText(shown.replace(QLatin1String("\r\n"), QLatin1String("\n")));
    box->setIcon(boxIcon(request.icon));
    for (qsizetype i = 0; i < request.buttons.size(); ++i) {
        const int answer = request.buttons[i];
        QAbstractButton* button = box->addButton(standardButton(answer));
        // The stock captions would be Qt's English ones.
        button->setText(request.buttonTexts.value(i, buttonText(answer)));
        if (answer == request.defaultButton)
            box->setDefaultButton(qobject_cast<QPushButton*>(button));
    }
    // A box as wide as its text only would have its title cut ("qorvel-…uestion"): a spacer
    // under the buttons keeps it as wide as the title needs (title-bar buttons included).
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
        const int titleWidth = box->fontMetrics().horizontalAdvance(request.caption) + 140;
        grid->addItem(new QSpacerItem(titleWidth, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    if (request.cancellable) {
        const int escape =
            request.buttons.contains(mb::IdCancel) ? int(mb::IdCancel) : request.buttons.value(0);
        // Escape clicks Cancel where there is one, otherwise the first button, which is OK in an
        // OK-only box.
        box->setEscapeButton(box->button(standardButton(escape)));
    }
    box->exec();
    // The answer when no button was clicked: Cancel in a cancellable box that has it, otherwise
    // the default button.
    int result = request.cancellable && request.buttons.contains(mb::IdCancel)
                     ? int(mb::IdCancel)
                     : request.defaultButton;
    if (!box)  // gone with its owner: closed without a choice
        return result;
    if (QAbstractButton* clicked = box->clickedButton()) {
        const QMessageBox::StandardButton which = box->standardButton(clicked);
        // Each answer maps to its own standard button, so at most one of them matches.
        for (int answer : request.buttons)
            if (standardButton(answer) == which)
                result = answer;
    }
    // Without this the box would stay behind as a child of its owner, or with no owner it would
    // never be freed.
    delete box;
    return result;
}

}  // namespace

QString buttonText(int answer) {
    switch (answer) {
        case mb::IdOk:
            return QStringLiteral("Tamam");
        case mb::IdCancel:
            return QStringLiteral("İptal");
        case mb::IdAbort:
            return QStringLiteral("Durdur");
        case mb::IdRetry:
            return QStringLiteral("Yeniden Dene");
        case mb::IdIgnore:
            return QStringLiteral("Yoksay");
        case mb::IdYes:
            // Only Yes and No carry a mnemonic letter here, so they are the only buttons that
            // answer to a letter key unless a translation adds one.
            return QStringLiteral("&Evet");
        case mb::IdNo:
            return QStringLiteral("&Hayır");
        default:
            return QString();
    }
}

MessageBoxRequest describeMessageBox(const QString& text, const QString& caption, int flags,
                                     const TTranslate& translate) {
    MessageBoxRequest request;
    request.caption = caption;
    request.text = text;
    // The low nibble picks the button set, the next nibble the icon and the third the default
    // button number. For example YesNo + IconQuestion + DefButton2 = 292 gives Yes/No, a question
    // icon and No as default. Any other set value gives OK alone, so buttons is never empty.
    switch (flags & 0xF) {
        case mb::OkCancel:
            request.buttons = {mb::IdOk, mb::IdCancel};
            break;
        case mb::AbortRetryIgnore:
            request.buttons = {mb::IdAbort, mb::IdRetry, mb::IdIgnore};
            break;
        case mb::YesNoCancel:
            request.buttons = {mb::IdYes, mb::IdNo, mb::IdCancel};
            break;
        case mb::YesNo:
            request.buttons = {mb::IdYes, mb::IdNo};
            break;
        case mb::RetryCancel:
            request.buttons = {mb::IdRetry, mb::IdCancel};
            break;
        default:
            request.buttons = {mb::IdOk};
            break;
    }
    switch (flags & 0xF0) {
        case mb::IconError:
            request.icon = MessageIcon::Error;
            break;
        case mb::IconQuestion:
            request.icon = MessageIcon::Question;
            break;
        case mb::IconWarning:
            request.icon = MessageIcon::Warning;
            break;
        case mb::IconInformation:
            request.icon = MessageIcon::Information;
            break;
        default:
            request.icon = MessageIcon::None;
            break;
    }
    const int defaultIndex = (flags & 0xF00) >> 8;
    // DefButton3 on a two-button set asks for index 2, which does not exist, so the first button
    // becomes the default.
    request.defaultButton = request.buttons.value(defaultIndex, request.buttons.first());
    request.cancellable =
        request.buttons.contains(mb::IdCancel) || request.buttons == QList<int>{mb::IdOk};
    for (int answer : request.buttons) {
        const QString own = buttonText(answer);
        QString shown = translate ? translate(own) : own;
        // A language file that leaves the letter out still gives the button one: its first.
        if (!mnemonicOf(own).isNull() && mnemonicOf(shown).isNull() && !shown.isEmpty())
            shown.prepend(u'&');
        request.buttonTexts << shown;
    }
    return request;
}

int messageBox(const QString& text, const QString& caption, int flags,
               const TTranslate& translate) {
    MessageBoxRequest request = describeMessageBox(text, caption, flags, translate);
    // Falls back to the active modal widget when no window is active. Both may be null, and the
    // box then has no owner.
    request.owner = QApplication::activeWindow();
    if (!request.owner)
        request.owner = QApplication::activeModalWidget();
    // A copy: the answerer may replace itself while it answers.
    if (const MessageBoxAnswerer answerer = answererSlot())
        return answerer(request);
    return showModal(request);
}

MessageBoxAnswerer setMessageBoxAnswerer(MessageBoxAnswerer answerer) {
    // Moving out leaves the slot empty before the new answerer is stored.
    MessageBoxAnswerer previous = std::move(answererSlot());
    answererSlot() = std::move(answerer);
    return previous;
}

QString applicationTitleFromPath(const QString& programPath) {
    // The later of the last '/' and the last '\\' ends the folder. With neither, -1 plus one keeps
    // the whole string.
    const qsizetype slash = std::max(programPath.lastIndexOf(QLatin1Char('/')),
                                     programPath.lastIndexOf(QLatin1Char('\\')));
    QString name = programPath.mid(slash + 1);
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    if (name.isEmpty())
        return name;
    // The first character keeps its case: "/opt/QORVEL.EXE" gives "Qorvel", and "setup.tar.gz"
    // gives "setup".
    return name.left(1) + name.mid(1).toLower();
}

QString applicationTitle() {
    return applicationTitleFromPath(QCoreApplication::applicationFilePath());
}

}  // namespace qorvel
