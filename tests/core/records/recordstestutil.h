/*
 * Gives the record tests their material: arrays and channels built from literal values, and
 * selection groups registered with the session's data manager. Groups made through the fixture are
 * kept in a list that the teardown walks to unregister them, so a test that registers a group by
 * hand has to append it there too.
 */
#pragma once

#include "datamanager/datamanager.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "sessionmanager.h"

#include <QSignalSpy>
#include <QUuid>

#include <gtest/gtest.h>

#include <initializer_list>

inline QSharedPointer<OstrelArray> vec(std::initializer_list<double> values)
{
    return QSharedPointer<OstrelArray>::create(values);
}

inline QSharedPointer<TimeSeriesData> channel(const QString& name, std::initializer_list<double> time,
                                              std::initializer_list<double> data)
{
    return QSharedPointer<TimeSeriesData>::create(name, TimeSeriesData::tsInput, vec(time), vec(data));
}

// A selection group registered with the session's data manager under a name of its own, removed again
// when the fixture ends.
class GroupFixture : public ::testing::Test
{
protected:
    // The random UUID as name keeps groups of different tests apart in the data manager they
    // share.
    QSharedPointer<SelectionGroup> makeGroup(SelectionGroup::SelectionGroupType type = SelectionGroup::sgSample)
    {
        auto g = Session().data()->createSelectionGroup(QUuid::createUuid().toString(), type);
        m_groups.append(g);
        return g;
    }

    QSharedPointer<Selection> add(const QSharedPointer<SelectionGroup>& g, double start, double end,
                                  const QString& name = QString())
    {
        auto s = QSharedPointer<Selection>::create(g, start, end);
        if (!name.isEmpty())
            s->setName(name);
        g->addSelection(s);
        return s;
    }

    void TearDown() override
    {
        for (const auto& g : m_groups)
            Session().data()->removeSelectionGroup(g);
    }

    // Strong references: a test that expects a group to die must clear this list first.
    QList<QSharedPointer<SelectionGroup>> m_groups;
};
