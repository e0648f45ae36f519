#pragma once

#include <QStringList>
#include <functional>
#include <vector>

#include "platform/controls/MessageBoxes.h"

namespace qorvel::test {

// Answers every message box of one scope through the seam instead of showing it: records the
// request (and its text), lets the test look at the screen while the box is "up", and
// presses `answerWith`'s answer, else `answer`, else the box's default button.
class MessageBoxRecorder {
public:
    explicit MessageBoxRecorder(int pressed = 0);
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    std::vector<MessageBoxRequest> shown;
    QStringList texts;  // the text of each box in `shown`
    std::function<void(const MessageBoxRequest&)> whileUp;
    std::function<int(const MessageBoxRequest&)> answerWith;
    int answer = 0;

private:
    ScopedMessageBoxAnswerer scope_;
};

}  // namespace qorvel::test
