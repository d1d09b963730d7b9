#pragma once

#include "../ptglobal.h"

#include <QMessageBox>
#include <QString>

#include <functional>

class QWidget;

// The modal questions of the Templates page and its editors: a name to type, a yes/no question and
// a notice. Tests answer them through setAnswerer; file choices go through PTPrompts.
struct OSTREL_PT_EXPORT PTDialogRequest
{
    enum Kind { Text, Question, Information };
    Kind kind = Text;
    QString title;
    QString label; // the question's or notice's text, or the label of the text field
    QString text;  // the text field's initial value
};

struct OSTREL_PT_EXPORT PTDialogAnswer
{
    bool accepted = false; // OK / Yes
    QString text;
};

namespace PTDialogs {
// A text-input dialog; accepted false when cancelled.
OSTREL_PT_EXPORT PTDialogAnswer getText(QWidget* parent, const QString& title, const QString& label, const QString& text);
// A Yes/No question box; true on Yes.
OSTREL_PT_EXPORT bool question(QWidget* parent, const QString& title, const QString& text, bool yesIsDefault = true);
OSTREL_PT_EXPORT void information(QWidget* parent, const QString& title, const QString& text);

using Answerer = std::function<PTDialogAnswer(const PTDialogRequest& request)>;
// Replaces the dialogs by another answerer; an empty function puts the dialogs back.
OSTREL_PT_EXPORT void setAnswerer(Answerer answerer);
} // namespace PTDialogs
