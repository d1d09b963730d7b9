#pragma once

#include <QString>

class PeriodicTableDB;
class WelcomeWidget;

// The whole start of ostrel4: one of the Python, template, conversion and graphical modes, chosen
// from the command line. Returns the exit code of the process.
int ostrelMain(int argc, char** argv);

// Opens a session file named on the command line or sent by the system: a new session, in whose
// fresh main window the file is then loaded. `welcome` (may be null) is hidden first.
void handleOpenFileRequest(const QString& path, WelcomeWidget* welcome);
// The first run: the first-run dialog (language, user folder), then the shipped resources copied
// into the chosen folder. False when the dialog was cancelled.
bool firstRun();
// Builds the first main window and carries out the start chosen on the welcome page.
void startFromWelcome(WelcomeWidget* welcome);
// After the event loop: deletes the windows still open while the application object exists (not the
// pop-ups, which their owners delete).
void deleteWindowsLeftAtExit();
// Logs why the element table could not be read as an error (the desktop shows it in its box for
// logged errors, a batch run on standard error); false when it could not be read.
bool elementTableRead(const PeriodicTableDB& table);
