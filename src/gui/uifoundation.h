#pragma once

#include <QString>

#include <functional>

// The session prompts of the main windows, in one place.

// Asks to save a changed session: true when it may be replaced (saved, discarded or unchanged). The
// question opens over `concerned` (the active main window when null), in front of the tool windows.
class QWidget;
bool maybeSaveDialog(QWidget* concerned = nullptr);

// Saves the session to `fileName` and calls `onSuccess` once the file was written without failure.
void saveSessionThen(const QString& fileName, std::function<void()> onSuccess);
