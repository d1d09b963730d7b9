/*
 * Builds a known session before each undo case and turns its state into short strings, so a test
 * can compare the state before an edit, after it and after an undo with a plain equality. SetUp
 * fills the members in order of dependence: session, data manager, groups, selections, channel.
 * TearDown empties the undo stack, which belongs to the shared CUI() object and so is not replaced
 * along with the fixture.
 */
#pragma once

#include "commonui/commonui.h"
#include "datamanager/datamanager.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "sessionmanager.h"
#include "testenv.h"

#include <QObject>
#include <QSharedPointer>
#include <QStringList>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <algorithm>

// Every case starts from a new session holding a sample group "G" with two selections ("one"
// 100-110 s, "two" 200-230 s), an empty reference-material group "T" and one input channel.
class UndoFixture : public ::testing::Test
{
public:
    void SetUp() override
    {
        // A fatal failure here ends SetUp and keeps the test body from running on null members.
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
        data = Session().data();
        g = data->createSelectionGroup(QStringLiteral("G"), SelectionGroup::sgSample);
        t = data->createSelectionGroup(QStringLiteral("T"), SelectionGroup::sgReferenceMaterial);
        one = add(g, 100, 110, QStringLiteral("one"));
        one->setComment(QStringLiteral("first"));
        two = add(g, 200, 230, QStringLiteral("two"));
        channel = QSharedPointer<TimeSeriesData>::create(
            QStringLiteral("Cu63"), TimeSeriesData::tsInput, QSharedPointer<OstrelArray>::create(OstrelArray{1, 2, 3}),
            QSharedPointer<OstrelArray>::create(OstrelArray{5, 6, 7}));
        data->registerTimeSeries(TimeSeriesData::tsInput, channel, false);
    }

    void TearDown() override
    {
        // Deletes the commands still on the stack, so the next case starts with nothing to undo.
        CUI().undoStack()->clear();
        ostreltest::processEvents();
    }

    static QSharedPointer<Selection> add(const QSharedPointer<SelectionGroup>& group, double start, double end,
                                         const QString& name)
    {
        auto s = QSharedPointer<Selection>::create(group, start, end);
        s->setName(name);
        group->addSelection(s);
        return s;
    }

    // "name[start,end]" of each selection of the group, in its order.
    static QString contents(const QSharedPointer<SelectionGroup>& group)
    {
        // After SetUp, g gives "one[100,110] two[200,230]" and the empty group t gives an empty
        // string.
        QStringList parts;
        for (const auto& s : group->selections())
            parts << QStringLiteral("%1[%2,%3]").arg(s->name()).arg(s->startTimestamp()).arg(s->endTimestamp());
        return parts.join(QLatin1Char(' '));
    }

    QString groupNames() const { return Session().data()->selectionGroupNames().join(QLatin1Char(',')); }

    QString channelNames() const
    {
        QStringList names;
        for (const auto& c : Session().data()->timeSeriesList(TimeSeriesData::tsInput))
            names << c->name();
        return names.join(QLatin1Char(','));
    }

    // Borrowed from the session, hence a raw pointer; SetUp fetches it anew for each case.
    DataManager* data = nullptr;
    QSharedPointer<SelectionGroup> g;
    QSharedPointer<SelectionGroup> t;
    QSharedPointer<Selection> one;
    QSharedPointer<Selection> two;
    QSharedPointer<TimeSeriesData> channel;
};
