/*
 * Taking a step out looks it up by its shared pointer at that moment, so a position that has
 * shifted does not matter, and a step no longer there is passed over.
 */
#include "ptundo.h"

#include "processingtemplate.h"

namespace {
void removeByIdentity(ProcessingTemplate* t, const QSharedPointer<PTAction>& a)
{
    if (!t) return;
    const int k = t->actions().indexOf(a);
    if (k >= 0) t->removeAction(k);
}
} // namespace

PTAddActionCommand::PTAddActionCommand(ProcessingTemplate* t, QSharedPointer<PTAction> a, QUndoCommand* parent)
    : QUndoCommand(QStringLiteral("Add Action '%1'").arg(a->name()), parent)
    , m_template(t)
    , m_action(a)
{
}

void PTAddActionCommand::redo()
{
    if (m_template) m_template->appendAction(m_action);
}

void PTAddActionCommand::undo()
{
    removeByIdentity(m_template, m_action);
}

// The place is noted here because redo takes the step out; a step not found gives -1, and undo
// then inserts nothing.
PTRemoveActionCommand::PTRemoveActionCommand(ProcessingTemplate* t, QSharedPointer<PTAction> a, QUndoCommand* parent)
    : QUndoCommand(QStringLiteral("Remove Action '%1'").arg(a->name()), parent)
    , m_template(t)
    , m_index(t->actions().indexOf(a))
    , m_action(a)
{
}

void PTRemoveActionCommand::redo()
{
    removeByIdentity(m_template, m_action);
}

void PTRemoveActionCommand::undo()
{
    if (m_template && m_index >= 0) m_template->insertAction(m_action, m_index);
}
