#pragma once

// The keys of settings.ini's [ZtStored] section; nothing else spells them.
namespace SettingKeys {
inline constexpr char InstallType[] = "INSTALLTYPE";
inline constexpr char ControlPanelPort[] = "KPGUNCELLEMEPORT";
inline constexpr char ControlPanelIp[] = "KPIP";
inline constexpr char Drive[] = "SURUCU";
// The ISSUED time of the newest signed version list accepted, so that an older one is
// refused afterwards.
inline constexpr char ListIssued[] = "LISTISSUED";
// "1": the window's run transfers the next package while a setup runs.
inline constexpr char Overlap[] = "OVERLAP";
}  // namespace SettingKeys
