#pragma once

#include <QString>

#include <functional>

// The session prompts of the main windows, in one place.

// Asks to save a changed session: true when it may be replaced (saved, discarded or unchanged).
bool maybeSaveDialog();

// Saves the session to `fileName` and calls `onSuccess` once the file was written without failure.
void saveSessionThen(const QString& fileName, std::function<void()> onSuccess);
