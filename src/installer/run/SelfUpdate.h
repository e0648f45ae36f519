#pragma once

class TInstallerObject;

// Starts the installer's own new setup, unpacked by the runner into its setup folder,
// through the shell without waiting for it: it replaces the running program, which ends
// next. Quick installation passes "/NOCANCEL /SILENT". The outcome is not looked at.
void StartInstallerSetup(const TInstallerObject& installer, bool quick);
