#pragma once

#include <QString>

#include <functional>

// What the program needs of the shared user-interface library that the library does not offer yet,
// in one place, as plain stand-ins.

// Asks to save a changed session: true when it may be replaced (saved, discarded or unchanged).
bool maybeSaveDialog();

// Saves the session to `fileName` and calls `onSuccess` once the file was written without failure.
void saveSessionThen(const QString& fileName, std::function<void()> onSuccess);
