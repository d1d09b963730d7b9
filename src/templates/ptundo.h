#pragma once

#include "ptaction.h"
#include "ptglobal.h"

#include <QPointer>
#include <QSharedPointer>
#include <QUndoCommand>

class ProcessingTemplate;

// Adds a step at the end of a template; undo takes it out again. The command shares the step; it
// does nothing once its template is gone (the application's undo stack outlives a closed page).
class OSTREL_PT_EXPORT PTAddActionCommand : public QUndoCommand
{
public:
    PTAddActionCommand(ProcessingTemplate* t, QSharedPointer<PTAction> a, QUndoCommand* parent = nullptr);
    void undo() override;
    void redo() override;

private:
    QPointer<ProcessingTemplate> m_template;
    QSharedPointer<PTAction> m_action;
};

// Removes a step; undo puts it back where it was.
class OSTREL_PT_EXPORT PTRemoveActionCommand : public QUndoCommand
{
public:
    PTRemoveActionCommand(ProcessingTemplate* t, QSharedPointer<PTAction> a, QUndoCommand* parent = nullptr);
    void undo() override;
    void redo() override;

private:
    QPointer<ProcessingTemplate> m_template;
    int m_index;
    QSharedPointer<PTAction> m_action;
};
