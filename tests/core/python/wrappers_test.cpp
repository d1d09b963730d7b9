#include "pythontestutil.h"

#include "datamanager/datamanager.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "sessionmanager.h"

#include <QUuid>
#include <QtConcurrent>

namespace {

// A channel of four points at t = 100..103 s, a group with two selections and a second group with
// one, each handed to a fresh module as its wrapper ("ch", "g", "other").
class Wrappers : public PythonTest
{
protected:
    void SetUp() override
    {
        PythonTest::SetUp();
        m_channel = QSharedPointer<TimeSeriesData>::create(
            QStringLiteral("Ch1"), TimeSeriesData::tsInput,
            QSharedPointer<OstrelArray>::create(OstrelArray{100.0, 101.0, 102.0, 103.0}),
            QSharedPointer<OstrelArray>::create(OstrelArray{1.0, 2.0, 3.0, 4.0}));
        m_channel->setProperty("Units", QStringLiteral("CPS"));
        m_group = Session().data()->createSelectionGroup(QUuid::createUuid().toString(), SelectionGroup::sgSample);
        m_other = Session().data()->createSelectionGroup(QUuid::createUuid().toString(), SelectionGroup::sgBaseline);
        m_s1 = QSharedPointer<Selection>::create(m_group, 100.5, 102.5);
        m_s1->setName(QStringLiteral("first"));
        m_s2 = QSharedPointer<Selection>::create(m_group, 102.9, 103.1);
        m_group->addSelection(m_s1);
        m_group->addSelection(m_s2);
        m_s3 = QSharedPointer<Selection>::create(m_other, 101.0, 101.5);
        m_other->addSelection(m_s3);

        m_module = OvPy().createUniqueModule();
        m_module.addVariable(QStringLiteral("ch"), QVariant::fromValue(m_channel));
        m_module.addVariable(QStringLiteral("g"), QVariant::fromValue(m_group));
        m_module.addVariable(QStringLiteral("other"), QVariant::fromValue(m_other));
        script(QStringLiteral("import numpy as np\nimport datetime"));
    }
    void TearDown() override
    {
        Session().data()->removeSelectionGroup(m_group);
        Session().data()->removeSelectionGroup(m_other);
        PythonTest::TearDown();
    }
    // Runs statements in the fixture's module; a Python error fails the test.
    void script(const QString& code)
    {
        PythonSignals s;
        OvPy().evalString(code, m_module, 257);
        EXPECT_FALSE(OvPy().hasError()) << code.toStdString() << "\n" << s.err.toStdString();
    }
    // Runs statements that must fail; returns the error's value text.
    QString failing(const QString& code)
    {
        PythonSignals s;
        OvPy().evalString(code, m_module, 257);
        EXPECT_TRUE(OvPy().hasError()) << code.toStdString();
        return s.errorValues.value(0);
    }
    QVariant value(const QString& expression) { return m_module.evalScript(expression, 258); }

    QSharedPointer<TimeSeriesData> m_channel;
    QSharedPointer<SelectionGroup> m_group;
    QSharedPointer<SelectionGroup> m_other;
    QSharedPointer<Selection> m_s1;
    QSharedPointer<Selection> m_s2;
    QSharedPointer<Selection> m_s3;
    OstrelPyObject m_module;
};

} // namespace

TEST_F(Wrappers, ChannelNameAndPropertiesForwardToTheChannel)
{
    script(QStringLiteral("events = []\nch.propertyChanged.connect(lambda: events.append(1))\n"
                          "ch.name = 'Renamed'\nch.setProperty('Mass', 27.0)\nch.setProperties({'Element': 'Al'})"));
    EXPECT_EQ(m_channel->name(), QStringLiteral("Renamed"));
    EXPECT_EQ(m_channel->property("Mass").toDouble(), 27.0);
    EXPECT_EQ(m_channel->property("Element").toString(), QStringLiteral("Al"));
    // The rename is announced by the channel and by the wrapper; setProperties announces nothing.
    EXPECT_GE(value(QStringLiteral("len(events)")).toInt(), 2);
    EXPECT_EQ(value(QStringLiteral("ch.property('Units')")).toString(), QStringLiteral("CPS"));
    EXPECT_FALSE(value(QStringLiteral("ch.property('NoSuchProperty')")).isValid());
    EXPECT_TRUE(failing(QStringLiteral("ch.property(None)")).contains(QStringLiteral("not None")));
    EXPECT_TRUE(failing(QStringLiteral("g.setProperty(None, 1)")).contains(QStringLiteral("not None")));
    EXPECT_EQ(value(QStringLiteral("ch.properties()['Element']")).toString(), QStringLiteral("Al"));
}

TEST_F(Wrappers, DataIsAReadOnlyViewAndSelectionArraysAreCopies)
{
    // The view shares the channel's memory but cannot be written: the channel changes only through
    // setData, which its caches follow.
    EXPECT_FALSE(value(QStringLiteral("ch.data().flags.owndata")).toBool());
    EXPECT_FALSE(value(QStringLiteral("ch.data().flags.writeable")).toBool());
    EXPECT_TRUE(failing(QStringLiteral("d = ch.data()\nd[0] = 10.0")).contains(QStringLiteral("read-only")));
    EXPECT_TRUE(failing(QStringLiteral("ch.time()[0] = 10.0")).contains(QStringLiteral("read-only")));
    EXPECT_EQ(m_channel->data(0), 1.0);
    const uint hashBefore = m_channel->hash(0);
    script(QStringLiteral("d = ch.data().copy()\nd[0] = 10.0\nch.setData(d)\nsel = g.selection(0)\n"
                          "part = ch.dataForSelection(sel)\npart[0] = -1.0"));
    EXPECT_EQ(m_channel->data(0), 10.0);
    EXPECT_NE(m_channel->hash(0), hashBefore);
    EXPECT_EQ(value(QStringLiteral("float(ch.data()[0])")).toDouble(), 10.0);
    // The copy of the points 101 and 102 s is independent of the channel.
    EXPECT_EQ(value(QStringLiteral("part.tolist()")).toList(), (QVariantList{-1.0, 3.0}));
    EXPECT_EQ(m_channel->data(1), 2.0);
    EXPECT_EQ(value(QStringLiteral("ch.timeForSelection(sel).tolist()")).toList(), (QVariantList{101.0, 102.0}));
    EXPECT_EQ(value(QStringLiteral("ch.selectionIndices(sel)")).toList(), (QVariantList{1, 2}));
    // A selection covering one point gives a one-element list.
    EXPECT_EQ(value(QStringLiteral("ch.selectionIndices(g.selection(1))")).toList(), (QVariantList{3}));
    EXPECT_EQ(value(QStringLiteral("type(ch.selectionIndices(sel)[0]).__name__")).toString(), QStringLiteral("int"));
    EXPECT_TRUE(failing(QStringLiteral("ch.dataForSelection(None)")).contains(QStringLiteral("not None")));
}

TEST_F(Wrappers, SetDataCopiesAndAnnouncesTwiceOrChangesNothingOnFailure)
{
    script(QStringLiteral("changes = []\nch.dataChanged.connect(lambda: changes.append(1))\n"
                          "view = ch.data()\nch.setData([5, 6, 7, 8])"));
    EXPECT_EQ(value(QStringLiteral("len(changes)")).toInt(), 2);
    EXPECT_EQ(m_channel->data(3), 8.0);
    // The earlier view still reads the old values: it kept the old vector, it does not dangle.
    EXPECT_EQ(value(QStringLiteral("view.tolist()")).toList(), (QVariantList{1.0, 2.0, 3.0, 4.0}));
    const auto before = m_channel->data();
    EXPECT_EQ(failing(QStringLiteral("ch.setData(np.zeros((2, 2)))")), QStringLiteral("Expected a 1d array"));
    EXPECT_EQ(m_channel->data(), before);
    // One value per time point: another count is refused and changes nothing.
    EXPECT_EQ(failing(QStringLiteral("ch.setData([1, 2, 3])")),
              QStringLiteral("setData: 3 values were given, the channel \"%1\" has 4 time points.").arg(m_channel->name()));
    EXPECT_EQ(m_channel->data(), before);
    EXPECT_EQ(value(QStringLiteral("len(changes)")).toInt(), 2);
    script(QStringLiteral("ch.setTime(np.arange(4.0))"));
    EXPECT_EQ(m_channel->time(3), 3.0);
}

TEST_F(Wrappers, ViewOutlivesTheChannelRemovedFromTheSession)
{
    Session().data()->registerTimeSeries(TimeSeriesData::tsInput, m_channel, false);
    script(QStringLiteral("kept = ch.data()\ndel ch"));
    QWeakPointer<TimeSeriesData> weak = m_channel;
    Session().data()->removeTimeSeries(m_channel);
    m_channel.reset();
    ostreltest::processEvents();
    EXPECT_TRUE(weak.isNull());
    EXPECT_EQ(value(QStringLiteral("kept.sum()")).toDouble(), 10.0);
    EXPECT_FALSE(value(QStringLiteral("kept.flags.writeable")).toBool());
}

TEST_F(Wrappers, BoundsAndHash)
{
    EXPECT_EQ(value(QStringLiteral("type(ch.bounds()).__name__")).toString(), QStringLiteral("QRectF"));
    EXPECT_EQ(value(QStringLiteral("ch.bounds().left()")).toDouble(), m_channel->bounds().left());
    EXPECT_EQ(value(QStringLiteral("ch.hash()")).toUInt(), m_channel->hash(0));
}

TEST_F(Wrappers, SelectionPropertiesAndTimes)
{
    script(QStringLiteral("s = g.selection(0)\nchanged = []\ns.changed.connect(lambda: changed.append(1))\n"
                          "s.name = 'renamed'\ns.comment = 'note'\n"
                          "s.startTime = datetime.datetime.fromtimestamp(100.25)\n"
                          "s.setProperty('Kind', 'zircon')"));
    EXPECT_EQ(m_s1->name(), QStringLiteral("renamed"));
    EXPECT_EQ(m_s1->comment(), QStringLiteral("note"));
    EXPECT_DOUBLE_EQ(m_s1->startTimestamp(), 100.25);
    EXPECT_EQ(m_s1->property(QStringLiteral("Kind")).toString(), QStringLiteral("zircon"));
    EXPECT_GE(value(QStringLiteral("len(changed)")).toInt(), 3);
    EXPECT_DOUBLE_EQ(value(QStringLiteral("s.duration")).toDouble(), 102.5 - 100.25);
    EXPECT_DOUBLE_EQ(value(QStringLiteral("s.midTimestamp")).toDouble(), (102.5 + 100.25) / 2);
    EXPECT_EQ(value(QStringLiteral("s.property('group name')")).toString(), m_group->name());
    EXPECT_EQ(value(QStringLiteral("s.errorStatus()")).toString(), QStringLiteral("OK"));
    m_s1->setErrorStatus(Selection::sesERROR);
    EXPECT_EQ(value(QStringLiteral("s.errorStatus()")).toString(), QStringLiteral("Error"));
    EXPECT_EQ(value(QStringLiteral("s.group().name")).toString(), m_group->name());
}

TEST_F(Wrappers, TwoWrappersOfOneSelectionAreDistinctButSame)
{
    EXPECT_TRUE(value(QStringLiteral("g.selection(0) is not g.selection(0)")).toBool());
    EXPECT_TRUE(value(QStringLiteral("g.selection(0).isSame(g.selection(0))")).toBool());
    EXPECT_FALSE(value(QStringLiteral("g.selection(0).isSame(g.selection(1))")).toBool());
    EXPECT_FALSE(value(QStringLiteral("g.selection(0).isSame(None)")).toBool());
}

TEST_F(Wrappers, SetGroupMovesTheSelection)
{
    script(QStringLiteral("other.selection(0).setGroup(g)"));
    EXPECT_EQ(m_group->count(), 3);
    EXPECT_EQ(m_other->count(), 0);
    EXPECT_EQ(m_s3->group(), m_group);
    // Into the group it is already in: nothing changes.
    script(QStringLiteral("g.selection(0).setGroup(g)"));
    EXPECT_EQ(m_group->count(), 3);
}

TEST_F(Wrappers, GroupTypeAndSplineTypeByName)
{
    script(QStringLiteral("g.splineType = 'Spline_AutoSmooth'\ng.type = 3"));
    EXPECT_EQ(value(QStringLiteral("g.splineType")).toString(), QStringLiteral("Spline_AutoSmooth"));
    EXPECT_EQ(m_group->type(), SelectionGroup::sgSample);
    EXPECT_EQ(value(QStringLiteral("g.type")).toInt(), 4);
    EXPECT_EQ(value(QStringLiteral("other.type")).toInt(), 1);
    EXPECT_EQ(failing(QStringLiteral("g.splineType = 'spline_autosmooth'")), QStringLiteral("Invalid spline type."));
    EXPECT_EQ(m_group->splineType(), Interpolator::Spline_AutoSmooth);
    EXPECT_EQ(value(QStringLiteral("g.count")).toInt(), 2);
}

TEST_F(Wrappers, PropertiesOnSelectionsAndPositions)
{
    EXPECT_EQ(failing(QStringLiteral("g.setPropertiesOnSelections('x', [])")),
              QStringLiteral("The number of properties provided does not match the number of selections in the group."));
    script(QStringLiteral("g.setPropertiesOnSelections('x', [1, 2])\ng.setPropertyOnSelections('y', 'same')"));
    EXPECT_EQ(m_s1->property(QStringLiteral("x")).toInt(), 1);
    EXPECT_EQ(m_s2->property(QStringLiteral("x")).toInt(), 2);
    EXPECT_EQ(m_s2->property(QStringLiteral("y")).toString(), QStringLiteral("same"));
    EXPECT_EQ(value(QStringLiteral("g.indexOf(g.selection(1))")).toInt(), 1);
    EXPECT_EQ(value(QStringLiteral("g.indexOf(other.selection(0))")).toInt(), -1);
    EXPECT_EQ(value(QStringLiteral("[s.name for s in g.selections()]")).toList(), (QVariantList{QStringLiteral("first"), QString()}));
    for (const char* index : {"2", "-1"})
        EXPECT_EQ(failing(QStringLiteral("g.selection(%1)").arg(QLatin1String(index))),
                  QStringLiteral("The specified selection index is out of bounds."));
    script(QStringLiteral("g.removeSelections([g.selection(0)])"));
    EXPECT_EQ(m_group->count(), 1);
    script(QStringLiteral("g.removeSelection(g.selection(0))"));
    EXPECT_EQ(m_group->count(), 0);
}

TEST_F(Wrappers, WrappersKeepTheirObjectsAlive)
{
    script(QStringLiteral("keep = g.selection(0)"));
    QWeakPointer<Selection> weak = m_s1;
    m_group->removeSelection(m_s1);
    m_s1.reset();
    EXPECT_FALSE(weak.isNull());
    EXPECT_EQ(value(QStringLiteral("keep.name")).toString(), QStringLiteral("first"));
    script(QStringLiteral("del keep"));
    EXPECT_TRUE(weak.isNull());
}

TEST_F(Wrappers, GroupStatisticsByTextOptions)
{
    // The first selection covers the values 2 and 3 (mean 2.5), the second the value 4.
    script(QStringLiteral("st = g.stats(ch)\nexplicit = g.stats(ch, 'None', 'Mean', 'TwoSDabsolute')"));
    EXPECT_DOUBLE_EQ(value(QStringLiteral("st['mean']")).toDouble(), 3.25);
    EXPECT_TRUE(value(QStringLiteral("str(st) == str(explicit)")).toBool());
    EXPECT_EQ(value(QStringLiteral("sorted(st)")).toStringList(),
              (QStringList{QStringLiteral("MSWD"), QStringLiteral("bwOutliers"), QStringLiteral("iqr"),
                           QStringLiteral("max"), QStringLiteral("mean"), QStringLiteral("median"),
                           QStringLiteral("min"), QStringLiteral("outliers"), QStringLiteral("q1"),
                           QStringLiteral("q3"), QStringLiteral("tidyMean"), QStringLiteral("tidyUncert"),
                           QStringLiteral("totalResults"), QStringLiteral("uncertainty")}));
    EXPECT_EQ(value(QStringLiteral("type(st['totalResults']).__name__")).toString(), QStringLiteral("int"));
    script(QStringLiteral("g.stats(ch, 'None', 'Mean', 'TwoSEpercent')"));

    // A group without selections: NaN figures, zero counts, empty list and texts.
    script(QStringLiteral("import math"));
    m_other->removeSelection(m_s3);
    script(QStringLiteral("empty = other.stats(ch)"));
    EXPECT_TRUE(value(QStringLiteral("math.isnan(empty['mean']) and math.isnan(empty['MSWD'])")).toBool());
    EXPECT_EQ(value(QStringLiteral("(empty['totalResults'], empty['outliers'], empty['bwOutliers'], empty['tidyMean'])")).toList(),
              (QVariantList{0, 0, QVariantList(), QString()}));

    EXPECT_EQ(failing(QStringLiteral("g.stats(ch, 'None', 'Mean', 'twosepercent')")),
              QStringLiteral("Invalid uncertainty type. Accepted inputs: TwoSDabsolute, TwoSDpercent, TwoSDppm, "
                             "TwoSEabsolute, TwoSEpercent, TwoSEppm"));
    EXPECT_EQ(failing(QStringLiteral("g.stats(ch, 'Some', 'Middle')")),
              QStringLiteral("Invalid outlier rejection type. Accepted inputs: None, TwoSDRejection, ThreeSDRejection"));
    EXPECT_EQ(failing(QStringLiteral("g.stats(ch, 'None', 'Middle')")),
              QStringLiteral("Invalid average type. Accepted inputs: Mean, Median, WeightedMean"));
}

TEST_F(Wrappers, SignalsFromAnotherThreadReachHandlersOnTheWrappersThread)
{
    script(QStringLiteral("import threading\nthreads = []\n"
                          "ch.dataChanged.connect(lambda: threads.append(threading.current_thread().name))"));
    auto channel = m_channel;
    QFuture<void> work = QtConcurrent::run([channel] {
        channel->setData(QSharedPointer<OstrelArray>::create(OstrelArray{9.0, 9.0, 9.0, 9.0}));
    });
    work.waitForFinished();
    ASSERT_TRUE(ostreltest::waitFor([&] { return value(QStringLiteral("len(threads)")).toInt() == 1; }));
    EXPECT_EQ(value(QStringLiteral("threads[0]")).toString(), QStringLiteral("MainThread"));
}
