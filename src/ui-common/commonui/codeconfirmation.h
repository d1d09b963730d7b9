#pragma once

#include "ostrelui_global.h"

#include <QString>

#include <functional>

class QWidget;

// Python code that came with a file (a processing template, an export favourite) runs in the
// application only after the user has seen it and agreed. Each agreement is kept as the SHA-256 of
// the file's name and the code in the setting "python/confirmedCode", so the same text from the same
// file is asked about once.
namespace CodeConfirmation {

// The hex SHA-256 of the origin (the file the code came from) and the code.
OSTREL_UI_COMMON_EXPORT QString codeHash(const QString& origin, const QString& code);

OSTREL_UI_COMMON_EXPORT bool isConfirmed(const QString& origin, const QString& code);

// Records the code as agreed to without asking: for code the user wrote or chose in the program.
OSTREL_UI_COMMON_EXPORT void markConfirmed(const QString& origin, const QString& code);

// True when this text from this origin was agreed to before or the user agrees now (then the
// agreement is stored); false when the user declines or there is nobody to ask (no QApplication, or
// not its thread).
OSTREL_UI_COMMON_EXPORT bool confirm(const QString& origin, const QString& code, QWidget* parent = nullptr);

// The question itself: a message box naming the file, with the code in its details; true on Yes.
OSTREL_UI_COMMON_EXPORT bool askWithMessageBox(const QString& origin, const QString& code, QWidget* parent = nullptr);

// Replaces the question (a message box showing the code) by another answerer; tests answer with it.
// An empty function puts the message box back.
using Asker = std::function<bool(const QString& origin, const QString& code, QWidget* parent)>;
OSTREL_UI_COMMON_EXPORT void setAsker(Asker asker);

} // namespace CodeConfirmation
