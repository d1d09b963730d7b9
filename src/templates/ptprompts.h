#pragma once

#include "ptglobal.h"

#include <QString>
#include <QStringList>

#include <functional>

// The file questions steps ask before a run in the application (promptUserForMissingData): which
// chooser, its caption, start folder and filter. They are asked only on the GUI thread of a
// QApplication; everywhere else nothing is asked and the step's settings stay as they are.
struct OSTREL_PT_EXPORT PTFileRequest
{
    enum Kind { OpenFile, OpenFiles, Folder, SaveFile };
    Kind kind = OpenFile;
    QString caption;
    QString folder;
    QString filter;
    bool detailView = false;
};

namespace PTPrompts {
// Whether a question can be asked here: a QApplication, on its thread, with a display.
OSTREL_PT_EXPORT bool canAsk();
// The chosen paths; empty when cancelled or when nobody can be asked.
OSTREL_PT_EXPORT QStringList ask(const PTFileRequest& request);
// Replaces the file dialogs by another answerer (tests answer with it); an empty function puts the
// dialogs back. With an answerer, questions are asked on the GUI thread of any QApplication.
using Answerer = std::function<QStringList(const PTFileRequest& request)>;
OSTREL_PT_EXPORT void setAnswerer(Answerer answerer);
} // namespace PTPrompts
