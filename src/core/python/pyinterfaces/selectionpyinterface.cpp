#include "python/pyinterfaces/selectionpyinterface.h"

#include "python/pyinterfaces/selectiongrouppyinterface.h"
#include "records/selectiongroup.h"

#include <stdexcept>

SelectionPyInterface::SelectionPyInterface(QSharedPointer<Selection> selection)
    : QObject(nullptr)
    , m_d(std::move(selection))
{
    if (!m_d)
        throw std::runtime_error("A selection wrapper needs a selection.");
    connect(m_d.data(), &Selection::changed, this, &SelectionPyInterface::changed);
}

QString SelectionPyInterface::name() const
{
    return m_d->name();
}

void SelectionPyInterface::setName(const QString& name)
{
    m_d->setName(name);
    emit changed();
}

QString SelectionPyInterface::comment() const
{
    return m_d->comment();
}

void SelectionPyInterface::setComment(const QString& comment)
{
    m_d->setComment(comment);
    emit changed();
}

QDateTime SelectionPyInterface::startTime() const
{
    return m_d->startDateTime();
}

void SelectionPyInterface::setStartTime(const QDateTime& t)
{
    m_d->setStartDateTime(t);
    emit changed();
}

QDateTime SelectionPyInterface::endTime() const
{
    return m_d->endDateTime();
}

void SelectionPyInterface::setEndTime(const QDateTime& t)
{
    m_d->setEndDateTime(t);
    emit changed();
}

void SelectionPyInterface::setEndTime(double seconds)
{
    m_d->setEndTimestamp(seconds);
}

double SelectionPyInterface::duration() const
{
    return m_d->duration();
}

double SelectionPyInterface::midTimestamp() const
{
    return m_d->midTimestamp();
}

QDateTime SelectionPyInterface::midDateTime() const
{
    return m_d->midDateTime();
}

SelectionGroupPyInterface* SelectionPyInterface::group() const
{
    const auto g = m_d->group();
    return g ? new SelectionGroupPyInterface(g) : nullptr;
}

void SelectionPyInterface::setGroup(SelectionGroupPyInterface* group)
{
    if (!group || !group->_d())
        throw std::runtime_error("A selection group is needed, not None.");
    const auto target = group->_d();
    const auto current = m_d->group();
    // Already there: moving would only cut the group's relay of this selection's signals.
    if (current == target)
        return;
    target->addSelection(m_d);
    if (current)
        current->removeSelection(m_d);
    m_d->setGroup(target);
}

QVariantMap SelectionPyInterface::properties() const
{
    return m_d->properties();
}

void SelectionPyInterface::setProperties(const QVariantMap& p)
{
    m_d->setProperties(p);
}

QVariant SelectionPyInterface::property(const QString& pname) const
{
    return m_d->property(pname);
}

void SelectionPyInterface::setProperty(const QString& pname, const QVariant& value)
{
    m_d->setProperty(QString::fromLocal8Bit(pname.toLocal8Bit()), value);
}

bool SelectionPyInterface::isLinked() const
{
    return m_d->isLinked();
}

bool SelectionPyInterface::hasLinks() const
{
    return m_d->hasLinks();
}

QStringList SelectionPyInterface::linkedSelections() const
{
    QStringList ids;
    for (const auto& s : m_d->linkedSelections())
        ids << s->property(QStringLiteral("UUID")).toString();
    return ids;
}

double SelectionPyInterface::linkedStartTimestamp() const
{
    return m_d->linkedStartTimestamp();
}

double SelectionPyInterface::linkedEndTimestamp() const
{
    return m_d->linkedEndTimestamp();
}

double SelectionPyInterface::linkedMidTimestamp() const
{
    return m_d->linkedMidTimestamp();
}

QDateTime SelectionPyInterface::linkedStartDateTime() const
{
    return m_d->linkedStartDateTime();
}

QDateTime SelectionPyInterface::linkedEndDateTime() const
{
    return m_d->linkedEndDateTime();
}

QDateTime SelectionPyInterface::linkedMidDateTime() const
{
    return m_d->linkedMidDateTime();
}

QString SelectionPyInterface::errorStatus() const
{
    switch (m_d->errorStatus()) {
    case Selection::sesOK:
        return QStringLiteral("OK");
    case Selection::sesWARNING:
        return QStringLiteral("WARNING");
    case Selection::sesERROR:
        return QStringLiteral("Error");
    }
    return QStringLiteral("An error occurred while getting the error status");
}

QString SelectionPyInterface::errorMessage() const
{
    return m_d->errorMessage();
}

bool SelectionPyInterface::isSame(SelectionPyInterface* other) const
{
    return other && other->m_d == m_d;
}
