#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "platform/Translate.h"

class QWidget;

namespace qorvel {

// Box flags and answers with the values of the Windows message box, since callers add them up
// as numbers (MesajYESNO: default button + icon + button set).
namespace mb {
enum Flags : int {
    Ok = 0,
    OkCancel = 1,
    AbortRetryIgnore = 2,
    YesNoCancel = 3,
    YesNo = 4,
    RetryCancel = 5,
    IconError = 16,
    IconQuestion = 32,
    IconWarning = 48,
    IconInformation = 64,
    DefButton1 = 0,
    DefButton2 = 256,
    DefButton3 = 512,
};
enum Answer : int {
    IdOk = 1,
    IdCancel = 2,
    IdAbort = 3,
    IdRetry = 4,
    IdIgnore = 5,
    IdYes = 6,
    IdNo = 7,
};
}  // namespace mb

enum class MessageIcon { None, Error, Question, Warning, Information };

// Everything a box shows: what a test answerer reads.
struct MessageBoxRequest {
    QString caption;
    QString text;
    MessageIcon icon = MessageIcon::None;
    QList<int> buttons;        // answers (mb::Answer), in the order the button set lists them
    QStringList buttonTexts;   // the buttons' captions, in the order of `buttons`
    int defaultButton = 0;     // one of `buttons`
    bool cancellable = false;  // Escape or the close button answer (Cancel, or OK when alone)
    QWidget* owner = nullptr;  // the active window, or none
};

// The program's own caption of a button ("Tamam", "Evet", ...), before translation.
QString buttonText(int answer);

// Reads a box's buttons, icon and default button from its flags. A default button number
// beyond the set falls back to the first button, as the Windows box does. The button
// captions are the program's own, passed through `translate`.
MessageBoxRequest describeMessageBox(const QString& text, const QString& caption, int flags,
                                     const TTranslate& translate = {});

// Shows a modal box owned by the application's active window (all other windows are blocked
// while it is up) and returns the pressed button's answer. Its buttons speak the language
// `translate` gives them, like the rest of the window.
int messageBox(const QString& text, const QString& caption, int flags,
               const TTranslate& translate = {});

// Tests answer boxes here instead of on the screen: while an answerer is set, messageBox
// hands it the request and returns its answer without showing anything.
using MessageBoxAnswerer = std::function<int(const MessageBoxRequest&)>;
MessageBoxAnswerer setMessageBoxAnswerer(MessageBoxAnswerer answerer);  // returns the previous

class ScopedMessageBoxAnswerer {
public:
    explicit ScopedMessageBoxAnswerer(MessageBoxAnswerer answerer)
        : previous_(setMessageBoxAnswerer(std::move(answerer))) {}
    ~ScopedMessageBoxAnswerer() { setMessageBoxAnswerer(std::move(previous_)); }
    ScopedMessageBoxAnswerer(const ScopedMessageBoxAnswerer&) = delete;
    ScopedMessageBoxAnswerer& operator=(const ScopedMessageBoxAnswerer&) = delete;

private:
    MessageBoxAnswerer previous_;
};

// The application's title, which starts every box caption: the program file's name without
// folder, cut at its first dot, the first character kept and the rest lower case.
QString applicationTitle();
QString applicationTitleFromPath(const QString& programPath);

}  // namespace qorvel
