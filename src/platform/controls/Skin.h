#pragma once

#include <QString>

#include "platform/controls/Graphics.h"

// The application-wide skin: a light, flat "web" look (white windows, pale-blue panels, a
// soft header band) given by one style sheet. Controls whose painting depends on whether a
// skin is active ask Active(); panels name their section in their SkinSection property.
namespace qorvel::skin {

inline constexpr const char* SkinName = "WEB2 (internal)";

bool Active();
// Applies the style sheet to the application (or removes it) and repaints every widget.
void SetActive(bool active);

// The style sheet that SetActive applies.
QString StyleSheet();

// Sections of the skin a panel can name: "FORM", "PANEL", "TOOLBAR", "STATUSBAR", "HINT".
bool HasSection(const QString& section);
// The text colour of a section; the skin's general text colour for a section it does not have.
TColor SectionTextColor(const QString& section);
TColor GeneralTextColor();

// Lets the fonts the window designs name (Tahoma, MS Sans Serif, Courier New) fall back to
// the closest installed faces instead of whatever the font system picks.
void InstallFontSubstitutes();

}  // namespace qorvel::skin
