#pragma once

// Main windows are registered with the facade's window list; these walk that list.
class OstrelWindow;

// Creates a main window, registers it, shows it and builds its UI plug-in elements.
OstrelWindow* openNewMainWindow();
void closeAllMainWindows();
// Closes every visible parentless window but `keep` (tool windows, the release notes, preferences).
class QWidget;
void closeOtherTopLevelWindows(QWidget* keep);
