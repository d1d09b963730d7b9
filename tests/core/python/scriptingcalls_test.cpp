// The scripting object's calls on channels, input data, selections and groups, as scripts make them.

#include "pythontestutil.h"

#include "datamanager/datamanager.h"
#include "records/selectiongroup.h"
#include "sessionmanager.h"

namespace {

// A fresh session and, in the main module, numpy as np and a helper that returns the text of the
// error a call raises (None when it succeeds).
class ScriptingCalls : public PythonTest
{
protected:
    void SetUp() override
    {
        PythonTest::SetUp();
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
        run(QStringLiteral("import numpy as np\n"
                           "import datetime\n"
                           "def err(f, *a, **k):\n"
                           "    try:\n"
                           "        f(*a, **k)\n"
                           "    except Exception as e:\n"
                           "        return str(e)\n"
                           "    return None\n"));
    }
    // Runs the code and fails on a Python error, printing what Python wrote.
    void check(const QString& code) { run(code); }
};

} // namespace

TEST_F(ScriptingCalls, ChannelsAreListedFoundAndCreatedByTheirRules)
{
    check(QStringLiteral(
        "t = np.array([1.0, 2.0, 3.0])\n"
        "a = data.createTimeSeries('A', data.Input, t, np.array([1.0, 2.0, 3.0]), {'Units': 'CPS', 'Mass': 63.0})\n"
        "b = data.createTimeSeries('B', data.Input, t, [4, 5, 6], {'Units': 'V', 'Mass': 62.8})\n"
        "c = data.createTimeSeries('C', data.Output, t, [7, 8, 9])\n"
        "assert data.timeSeriesNames() == ['A', 'B', 'C'], data.timeSeriesNames()\n"
        "assert data.timeSeriesNames(data.Output) == ['C']\n"
        "assert data.timeSeriesNames(0) == []\n"
        "assert data.timeSeriesNames(31) == ['A', 'B', 'C']\n"
        "assert data.timeSeriesNames(data.allTimeSeriesTypes, {'Units': 'CPS'}) == ['A']\n"
        "assert data.timeSeriesNames(data.allTimeSeriesTypes, {'NoSuchProperty': 1}) == []\n"
        "assert [w.name for w in data.timeSeriesList(data.Input)] == ['A', 'B']\n"
        "assert data.timeSeries('B').data().tolist() == [4.0, 5.0, 6.0]\n"
        "assert data.timeSeriesByMass(data.Input, 63, 0.5).name == 'A'\n"
        "assert data.timeSeriesByMass(data.Input, 62.85, 0.5).name == 'B'\n"
        "assert err(data.timeSeries, 'Z') == '[DataManager::timeSeries] no matches for Z'\n"
        "assert err(data.timeSeriesByMass, data.Input, 70, 0.1).startswith('[DataManager::timeSeriesByMass]')\n"
        "assert err(data.timeSeriesByMass, 8, 63, 0.1).startswith('type: invalid channel type 8')\n"));
}

TEST_F(ScriptingCalls, CreateTimeSeriesRefusesWhatCannotBeAChannel)
{
    // Each refused call leaves the session without the channel and sends no dataChanged.
    check(QStringLiteral(
        "changes = []\n"
        "data.dataChanged.connect(lambda: changes.append(1))\n"
        "t = np.array([1.0, 2.0, 3.0])\n"
        "cases = [\n"
        "  (('X', data.Output, t, [1.0, 2.0]), 'The time and data arrays differ in length (3 and 2 values).'),\n"
        "  (('X', data.Output, [], []), 'The time array is empty.'),\n"
        "  (('X', data.Output, t), 'Object is null'),\n"
        "  (('X', data.Output), 'Object is null'),\n"
        "  (('X', data.Output, t, np.zeros((3, 2))), 'Expected a 1d array'),\n"
        "  (('X', data.Output, t, 'text'), \"Couldn't cast object to PyArrayObject\"),\n"
        "  (('X', 3, t, t), 'type: invalid channel type 3; use data.Input, data.Intermediate or data.Output.'),\n"
        "  (('X', data.Output, None, [1.0]), 'The data array (1 values) is not as long as the index time (0 values).'),\n"
        "]\n"
        "for args, message in cases:\n"
        "    got = err(data.createTimeSeries, *args)\n"
        "    assert got == message, (args, got)\n"
        "assert data.timeSeriesNames() == []\n"
        "assert changes == []\n"
        "data.createTimeSeries('In', data.Input, t, t)\n"
        "assert err(data.createTimeSeries, 'In', data.Intermediate, t, t) == "
        "'Cannot overwrite an input channel with an intermediate or output channel: In'\n"
        "data.createTimeSeries('In', data.Input, t, [9, 9, 9])\n"
        "assert data.timeSeries('In').data().tolist() == [9, 9, 9]\n"
        "assert len(changes) == 2\n"));
}

TEST_F(ScriptingCalls, ChannelsOnTheIndexTimeShareItAndKeepPairsAfterClearing)
{
    auto index = QSharedPointer<OstrelArray>::create(OstrelArray{10.0, 11.0, 12.0});
    Session().data()->setIndexTime(index);
    check(QStringLiteral(
        "c = data.createTimeSeries('OnIndex', data.Output, None, [1.0, 2.0, 3.0])\n"
        "assert c.time().tolist() == [10.0, 11.0, 12.0]\n"
        "assert err(data.createTimeSeries, 'Short', data.Output, None, [1.0]) == "
        "'The data array (1 values) is not as long as the index time (3 values).'\n"
        "data.clearIndexTime()\n"
        "assert len(c.time()) == len(c.data())\n"));
    EXPECT_EQ(Session().data()->timeSeries(QStringLiteral("OnIndex"))->time().data(), index.data());
}

TEST_F(ScriptingCalls, SumsAndBeamSecondsCheckTheirArguments)
{
    const QString sums = QStringLiteral(
        "TimeSeriesDataPyInterface* OstrelPythonInterface::createTimeSeriesFromSums(const QString&, TimeSeriesDataPyInterface*, const "
        "QList<SelectionPyInterface*>&, double, double, bool, const QString&)");
    run(QStringLiteral("signature = '%1'").arg(sums));
    check(QStringLiteral(
        "t = np.arange(1000.0, 1010.0)\n"
        "base = data.createTimeSeries('Base', data.Input, t, np.ones(10))\n"
        "g = data.createSelectionGroup('G', data.Sample)\n"
        "s = data.createSelection(g, datetime.datetime.fromtimestamp(1000), datetime.datetime.fromtimestamp(1009), 's')\n"
        "got = err(data.createTimeSeriesFromSums, '', base, [s], 1.0)\n"
        "assert got == signature + ': Cannot have empty name for output channel.', got\n"
        "assert err(data.createTimeSeriesFromSums, 'S', base, [], 1.0) == signature + ': Cannot have empty list of selections.'\n"
        "assert err(data.createTimeSeriesFromSums, 'S', base, [s], 1e-7) == signature + ': Cannot have interval of less than 1 microsecond.'\n"
        "assert err(data.createTimeSeriesFromSums, 'S', base, [s], 1.0, 0, False, 'Fill') == "
        "'interpMethod must be one of \"none\", \"fill\", \"interpolate\" (case sensitive). Received \"Fill\" instead'\n"
        "assert err(data.createTimeSeriesFromSums, 'S', None, [s], 1.0) == 'baseChannel: a channel is needed, not None.'\n"
        "assert err(data.createBeamSeconds, 'nothing') == 'Invalid beam seconds method specified.'\n"
        "assert err(data.createBeamSeconds, 'CUTOFF') == "
        "'The cutoff method of createBeamSeconds needs the option \"channel_name\".'\n"
        "assert err(data.createBeamSeconds, 'jump', {}) == "
        "'The jump method of createBeamSeconds needs the option \"channel_name\".'\n"
        "assert 'BeamSeconds' not in data.timeSeriesNames()\n"));
}

TEST_F(ScriptingCalls, InputDataBlocksAreCheckedBeforeTheyReachTheSession)
{
    check(QStringLiteral(
        "t = np.array([1.0e9, 1.0e9 + 1, 1.0e9 + 2])\n"
        "cases = [\n"
        "  (data.addManyDataToInput, (['A', 'B'], t, (t, t), {}), 'inputData should be a list of numpy arrays'),\n"
        "  (data.addManyDataToInput, (['A', 'B'], t, [t, t, t], {}), "
        "'The number of provided channel names does not match the number of provided data arrays'),\n"
        "  (data.addManyDataToInput, (['A', 'A'], t, [t, t], {}), 'The channel name A is given twice.'),\n"
        "  (data.addManyDataToInput, (['A', 'B'], t, [t, t[:2]], {}), "
        "'The data of B (2 values) is not as long as the time array (3 values).'),\n"
        "  (data.addManyDataToInput, (['A', 'B'], t, [t, t], {'massShifts': {63: 79}}), "
        "'massShifts: 1 entries for 2 channel names.'),\n"
        "  (data.addManyDataToInput, (['A', 'B'], t, [t, t], {'collectorNames': ['L1']}), "
        "'collectorNames: 1 entries for 2 channel names.'),\n"
        "  (data.addDataToInput, ('A', [], [], {}), 'The time array is empty.'),\n"
        "  (data.addDataToInput, ('A', t, None, {}), \"Couldn't cast object to PyArrayObject\"),\n"
        "]\n"
        "for f, args, message in cases:\n"
        "    got = err(f, *args)\n"
        "    assert got == message, (args, got)\n"
        "assert data.timeSeriesNames() == []\n"));
}

TEST_F(ScriptingCalls, InputDataMakesChannelsWithTheOptionsInTheDictsOwnOrder)
{
    check(QStringLiteral(
        "t = np.array([1.0e9 + 0.0009, 1.0e9 + 1, 1.0e9 + 2])\n"
        "assert data.addDataToInput('Cu63', t, [1.0, 2.0, 3.0], {'dwellTimeInMS': 10}) is True\n"
        "c = data.timeSeries('Cu63')\n"
        "assert c.property('machine') == 'Undefined', c.property('machine')\n"
        "assert c.property('Units') == 'CPS'\n"
        "assert abs(c.property('Dwell Time (ms)') - 10) < 1e-5, c.properties()\n"
        "assert len(c.data()) == 3\n"
        // "101" sorts before "63" as text; the dict's own order pairs 63 with the first name.
        "data.addManyDataToInput(['S1', 'S2'], t + 100, [t, t], {'machineName': 'M', 'massShifts': {63: 79, 101: 117}})\n"
        "s1 = data.timeSeries('S1'); s2 = data.timeSeries('S2')\n"
        "assert (str(s1.property('Pre-shift mass')), str(s1.property('Post-shift mass'))) == ('63', '79'), s1.properties()\n"
        "assert (str(s2.property('Pre-shift mass')), str(s2.property('Post-shift mass'))) == ('101', '117')\n"));
}

TEST_F(ScriptingCalls, SelectionGroupsAndSelections)
{
    check(QStringLiteral(
        "assert data.selectionGroupNames() == [] and data.selectionGroupList() == []\n"
        "rm = data.createSelectionGroup('RM', data.ReferenceMaterial)\n"
        "data.createSelectionGroup('Mixed', 3)\n"
        "assert data.selectionGroup('Mixed').type == data.Sample\n"
        "assert data.selectionGroupNames(0) == []\n"
        "assert data.selectionGroupNames(data.ReferenceMaterial, {'any': 1}) == ['RM']\n"
        "assert err(data.createSelectionGroup, 'RM', data.ReferenceMaterial) == "
        "'[DataManager::createSelectionGroup] a group named RM already exists'\n"
        "d = datetime.datetime\n"
        "data.createSelection(rm, d(2020, 1, 1, 0, 0, 10), d(2020, 1, 1, 0, 0, 20), 'one')\n"
        "assert err(data.createSelections, rm, [d(2020, 1, 1), d(2020, 1, 2)], [d(2020, 1, 1), d(2020, 1, 2)], ['x']) "
        "== 'List lengths are not equal'\n"
        "assert data.selectionGroup('RM').count == 1\n"
        "made = data.createSelections(rm, [d(2020, 1, 3), d(2020, 1, 2)], [d(2020, 1, 3, 1), d(2020, 1, 2, 1)], ['late', 'early'])\n"
        "assert [s.name for s in made] == ['late', 'early']\n"
        "backwards = data.createSelection(rm, d(2020, 1, 5), d(2020, 1, 4), 'backwards')\n"
        "assert backwards.endTime < backwards.startTime\n"
        "renewed = data.createSelectionGroup('RM', data.ReferenceMaterial, True)\n"
        "assert renewed.count == 0 and data.selectionGroupNames() == ['Mixed', 'RM']\n"
        "assert err(data.createSelection, None, d(2020, 1, 1), d(2020, 1, 2), 'x') == 'group: a selection group is needed, not None.'\n"
        "assert err(data.removeSelectionGroup, 'Nope') == \"[DataManager::selectionGroup] requested group 'Nope' doesn't exist\"\n"
        "s = data.createSelection(renewed, d(2020, 1, 1), d(2020, 1, 2), 'active')\n"
        "data.setActiveSelectionGroup(renewed)\n"
        "data.setActiveSelection(s)\n"
        "assert data.activeSelection().name == 'active'\n"
        "data.setActiveSelectionGroup(data.selectionGroup('Mixed'))\n"
        "assert data.activeSelection() is None and data.activeSelectionGroup().name == 'Mixed'\n"
        "assert err(data.checkSelections, [renewed]) == '[DataManager::timeSeries] no matches for TotalBeam'\n"
        "data.removeSelectionGroup('Mixed')\n"
        "assert data.selectionGroupNames() == ['RM']\n"));
}
