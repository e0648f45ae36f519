/*
 * For the recorder's lifetime, every box is recorded, whileUp runs, and the answer is
 * answerWith's, else a nonzero answer, else the default button.
 */
#include "support/qt/MessageBoxRecorder.h"

namespace qorvel::test {

MessageBoxRecorder::MessageBoxRecorder(int pressed)
    : answer(pressed), scope_([this](const MessageBoxRequest& request) {
          shown.push_back(request);
          texts << request.text;
          if (whileUp)
              whileUp(request);
          if (answerWith)
              return answerWith(request);
          return answer ? answer : request.defaultButton;
      }) {}

}  // namespace qorvel::test
