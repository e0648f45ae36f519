#pragma once

#include <QMessageBox>
#include <functional>

namespace qorvel::test {

// Runs `act` on the next real modal message box. A box still up 5 s later is closed and no
// box within 5 s fails the test, so a broken step fails instead of hanging.
void onNextBox(std::function<void(QMessageBox*)> act);

}  // namespace qorvel::test
