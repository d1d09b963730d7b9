// Objects that cross into Python: deleted ones raise instead of crashing, wrappers made on a pool
// thread deliver their signals, and what scripts hold of a vector stays readable when it changes.

#include "pythontestutil.h"

#include "datamanager/datamanager.h"
#include "sessionmanager.h"

#include <QObject>

TEST_F(PythonTest, ObjectDeletedByTheProgramRaisesInPython)
{
    auto* o = new QObject;
    o->setObjectName(QStringLiteral("first"));
    OvPy().mainModule().addObject(QStringLiteral("obj"), o);
    EXPECT_EQ(eval(QStringLiteral("obj.objectName")).toString(), QStringLiteral("first"));
    delete o;
    run(QStringLiteral("try:\n"
                       "    obj.objectName\n"
                       "    outcome = 'reached freed memory'\n"
                       "except RuntimeError as e:\n"
                       "    outcome = str(e)\n"));
    EXPECT_EQ(eval(QStringLiteral("outcome")).toString(),
              QStringLiteral("The program's object behind this Python object has been deleted."));
    // A new object, wherever it lies, is a Python object of its own; the old one goes quietly.
    auto* second = new QObject;
    second->setObjectName(QStringLiteral("second"));
    OvPy().mainModule().addObject(QStringLiteral("obj2"), second);
    EXPECT_EQ(eval(QStringLiteral("obj2.objectName")).toString(), QStringLiteral("second"));
    run(QStringLiteral("del obj"));
    delete second;
    run(QStringLiteral("del obj2"));
}

TEST_F(PythonTest, WrapperMadeInAThreadedRunDeliversItsSignals)
{
    ASSERT_TRUE(Session().newSession());
    ostreltest::processEvents();
    auto channel = QSharedPointer<TimeSeriesData>::create(QStringLiteral("Threaded"), TimeSeriesData::tsOutput,
                                                          QSharedPointer<OstrelArray>::create(OstrelArray{1.0}),
                                                          QSharedPointer<OstrelArray>::create(OstrelArray{2.0}));
    Session().data()->registerTimeSeries(TimeSeriesData::tsOutput, channel, false);
    PythonSignals s;
    OvPy().setThreaded(true);
    OvPy().evalString(QStringLiteral("heard = []\n"
                                     "w = data.timeSeries('Threaded')\n"
                                     "w.dataChanged.connect(lambda: heard.append(1))\n"));
    ASSERT_TRUE(ostreltest::waitFor([&] { return s.done == 1; }, 5000));
    ASSERT_FALSE(OvPy().hasError()) << s.err.toStdString();
    OvPy().setThreaded(false);
    channel->setData(QSharedPointer<OstrelArray>::create(OstrelArray{3.0}));
    ostreltest::processEvents();
    EXPECT_EQ(eval(QStringLiteral("len(heard)")).toInt(), 1);
    // Released on a pool thread, the wrapper is deleted in its own thread later; nothing crashes.
    OvPy().setThreaded(true);
    OvPy().evalString(QStringLiteral("del w"));
    ASSERT_TRUE(ostreltest::waitFor([&] { return s.done == 2; }, 5000));
    ostreltest::processEvents();
    channel->setData(QSharedPointer<OstrelArray>::create(OstrelArray{4.0}));
    ostreltest::processEvents();
    EXPECT_EQ(eval(QStringLiteral("len(heard)")).toInt(), 1);
}
