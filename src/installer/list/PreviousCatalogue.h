#pragma once

#include <QStringList>

// Section "QOR7PRG": the catalogue lines of the family's previous generation, used only
// to find the uninstall key of a product's previous-generation installation.
const QStringList& Qor7Programs();
