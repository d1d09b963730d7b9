// The scripting object's calls on channels, input data, selections and groups, as scripts make them.

#include "pythontestutil.h"

#include "filesizelimit.h"

#include "datamanager/datamanager.h"
#include "records/selectiongroup.h"
#include "sessionmanager.h"

namespace {

// A fresh session and, in the main module, numpy as np and a helper that returns the text of the
// error a call raises (None when it succeeds).
class ScriptingCalls : public PythonTest
{
protected:
    // GoogleTest calls this before each test body. The scripts rely on what it leaves in the main
    // module: np, datetime and err stay there from one run to the next within a test, so later
    // check calls use them without importing again.
    void SetUp() override
    {
        // The override hides the base class version, which GoogleTest then no longer calls by
        // itself. It comes first because the run call below already needs the interpreter.
        PythonTest::SetUp();
        // ASSERT rather than EXPECT: it leaves SetUp at once, and GoogleTest skips the test body
        // after a fatal failure here, so no script runs against a session that was not made.
        ASSERT_TRUE(Session().newSession());
        // Gives events still pending from the new session their turn before a script starts. Some
        // tests connect to signals and compare exact counts, which late deliveries could upset.
        ostreltest::processEvents();
        // err drops the return value of the call, so it suits only checks of the message. Because
        // None stands for success, the scripts write "is not None" where just some failure is
        // expected: an exception with an empty text gives '', which is false in Python yet still
        // an error. It catches Exception, so SystemExit and KeyboardInterrupt pass through.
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

// The type argument of the listing calls acts as a filter: 0 matches nothing, 31 takes in the
// three channels, and Output gives C alone. A property filter narrows this further, and a property
// that no channel has gives an empty list, not an error. Looking up one channel is stricter: a
// name or mass without a match raises.
TEST_F(ScriptingCalls, ChannelsAreListedFoundAndCreatedByTheirRules)
{
    // The masses lie close together so that the nearest must win and not the first within the
    // tolerance. For 62.85 with 0.5, A is 0.15 away and B 0.05, so both qualify and B is right;
    // for 63, A is 0 away and B 0.2. For 70 with 0.1 the nearest is 7 away, which raises. B is
    // given as a list of integers and comes back as floating-point values.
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

// Leaving out an array and passing None differ: an omitted time or data array gives "Object is
// null", while None as the time means the index time, which counts as 0 values as long as none is
// set. The listener is connected before the refused calls, so its empty list proves their silence.
// The final count of 2 comes from creating In and from replacing it by another input channel; the
// refused attempt to overwrite it as an intermediate channel adds nothing.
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

// A channel created with None as its time refers to the index array itself instead of owning a
// copy. Clearing the index time must therefore take away only the session's reference: the channel
// keeps its three times beside its three values.
TEST_F(ScriptingCalls, ChannelsOnTheIndexTimeShareItAndKeepPairsAfterClearing)
{
    // The shared pointer stays in this function to the end, so the array outlives the clearing and
    // its address can still be compared in the last line.
    auto index = QSharedPointer<OstrelArray>::create(OstrelArray{10.0, 11.0, 12.0});
    // The index is set from C++ and not by importing data, so its length of 3 is known and is the
    // length the script's data arrays are measured against.
    Session().data()->setIndexTime(index);
    // The array of one value shows that the length is checked against the index (1 against 3)
    // before a channel is made. After clearIndexTime the script asks c, obtained earlier, for its
    // times again, so the object a script already holds has to stay usable.
    check(QStringLiteral(
        "c = data.createTimeSeries('OnIndex', data.Output, None, [1.0, 2.0, 3.0])\n"
        "assert c.time().tolist() == [10.0, 11.0, 12.0]\n"
        "assert err(data.createTimeSeries, 'Short', data.Output, None, [1.0]) == "
        "'The data array (1 values) is not as long as the index time (3 values).'\n"
        "data.clearIndexTime()\n"
        "assert len(c.time()) == len(c.data())\n"));
    // Compares addresses, not values. Equal numbers in a separate copy would fail here, which is
    // the point: the channel still holds the very array that was the index, even after the index
    // was cleared.
    EXPECT_EQ(Session().data()->timeSeries(QStringLiteral("OnIndex"))->time().data(), index.data());
}

// In each refused call one argument is wrong and the others are valid, so the message can come
// only from the check meant. No BeamSeconds channel may remain after the refused calls.
TEST_F(ScriptingCalls, SumsAndBeamSecondsCheckTheirArguments)
{
    // These errors begin with the full C++ signature of the method, and the script compares the
    // whole text. Changing a parameter type, or the spacing in this string, breaks the comparison,
    // so this text has to follow the declaration.
    const QString sums = QStringLiteral(
        "TimeSeriesDataPyInterface* OstrelPythonInterface::createTimeSeriesFromSums(const QString&, TimeSeriesDataPyInterface*, const "
        "QList<SelectionPyInterface*>&, double, double, bool, const QString&)");
    // Handed over as a Python variable so that the long text stands in one place. It is put
    // between single quotes, which works because the signature contains neither a quote nor a
    // backslash.
    run(QStringLiteral("signature = '%1'").arg(sums));
    // The interval 1e-7 s is a tenth of the smallest one allowed, 1e-6 s. Letter case counts for
    // interpMethod, where "Fill" is refused, but not for the beam seconds method: "CUTOFF" gets as
    // far as the cutoff method's own complaint about its missing option. Leaving out the options
    // and passing an empty dict lead to the same kind of message.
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

// A block is taken whole or not at all. In the case where B has 2 values for 3 times, A alone
// would be valid, yet the empty list of names at the end shows that A was not made either.
TEST_F(ScriptingCalls, InputDataBlocksAreCheckedBeforeTheyReachTheSession)
{
    // The per-channel options are matched to the names by position, hence the checks on their
    // number: one mass shift or one collector name for two channels leaves the second without a
    // partner. A tuple of arrays is refused although it could be iterated, because the parameter
    // has to be a list. The same name given twice would make two arrays compete for one channel.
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

// The times a script hands over keep the readers' rule: finite, dates of the years 1 to 9999, never earlier
// than the row before. [3, 1, 2, 4, 5] would put the point at 3 s into a selection of 0.5 to 2.5 s; a time
// that breaks the rule is refused naming its index, on every road (addDataToInput, addManyDataToInput,
// createTimeSeries with times), and nothing reaches the session.
TEST_F(ScriptingCalls, TimesThatGoBackOrAreNoNumbersAreRefusedNamingTheRow)
{
    // Five bad time arrays go through four calls each, and the reason must be the same text on
    // each road; only the parameter name in front differs, inputTime or timeObj. NaN needs a check
    // of its own: it compares false with every number, so a test for "earlier than the row before"
    // would let it pass. The value 3e202 is finite and later than 0, so only the range of years
    // catches it. The message gives the first offending index, as in [0, 1, 0.5], where index 2 is
    // named with the 1 at index 1.
    check(QStringLiteral(
        "nan = float('nan')\n"
        "cases = [\n"
        "  ([3.0, 1.0, 2.0, 4.0, 5.0], 'the time 1 at index 1 is earlier than the time of the row before it (3 at index 0).'),\n"
        "  ([0.0, 1.0, 0.5], 'the time 0.5 at index 2 is earlier than the time of the row before it (1 at index 1).'),\n"
        "  ([0.0, nan, 2.0], 'the time nan at index 1 is not a finite number.'),\n"
        "  ([0.0, float('inf')], 'the time inf at index 1 is not a finite number.'),\n"
        "  ([0.0, 3e202], 'the time 3.0000000000000001e+202 at index 1 lies outside the years 1 to 9999 (seconds since "
        "1970-01-01).'),\n"
        "]\n"
        "for times, reason in cases:\n"
        "    t = np.array(times)\n"
        "    v = np.ones(len(times))\n"
        "    for f, args, parameter in [(data.addDataToInput, ('A', t, v, {}), 'inputTime'),\n"
        "                               (data.addManyDataToInput, (['A', 'B'], t, [v, v], {}), 'inputTime'),\n"
        "                               (data.createTimeSeries, ('A', data.Input, t, v, {}), 'timeObj'),\n"
        "                               (data.createTimeSeries, ('A', data.Output, t, v, {}), 'timeObj')]:\n"
        "        got = err(f, *args)\n"
        "        assert got == parameter + ': ' + reason, (f, times, got)\n"
        "assert data.timeSeriesNames() == []\n"
        // Equal times are no step back; the same arrays in order are taken.
        "assert data.addDataToInput('A', np.array([1.0, 1.0, 2.0]), np.ones(3), {}) is True\n"
        "assert list(data.timeSeries('A').time()) == [1.0, 1.0, 2.0]\n"));
}

// Checks which properties an imported channel gets when options are left out, and that options
// given as a dict keep the order in which the script wrote them, which Python dicts guarantee.
TEST_F(ScriptingCalls, InputDataMakesChannelsWithTheOptionsInTheDictsOwnOrder)
{
    // With no machine name the property reads "Undefined", and the units are CPS without being
    // asked for. The first entry of massShifts belongs to the first name: S1 gets 63 and 79, S2
    // gets 101 and 117. Ordering the keys as text would swap the two. The second block uses t +
    // 100, so its times begin after those of the first block end.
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

// Follows groups and selections through creation, refusal, replacement, activation and removal.
// The counts in between carry the main rule: a refused call adds nothing, not even the valid part
// of a list.
TEST_F(ScriptingCalls, SelectionGroupsAndSelections)
{
    // The count of RM is 1 after "one", still 1 after the lists of 2, 2 and 1 entries are refused,
    // 3 after "late" and "early", and still 3 after the last refusals, although "fine" was valid
    // by itself. The returned selections keep the order of the lists, not that of time. Passing
    // True replaces the group by an empty one of the same name, so the script goes on with renewed
    // and no longer with rm. Making another group active also clears the active selection, which
    // belonged to the group before it.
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
        // A selection reversed in time, or of no duration, is refused at once, by either call.
        "assert err(data.createSelection, rm, d(2020, 1, 5), d(2020, 1, 4), 'backwards') == "
        "'The selection \"backwards\" must end after it starts: it starts at 2020-01-05 00:00:00.000 and ends at "
        "2020-01-04 00:00:00.000.'\n"
        "assert err(data.createSelections, rm, [d(2020, 1, 6), d(2020, 1, 7)], [d(2020, 1, 6, 1), d(2020, 1, 7)], "
        "['fine', 'empty']).startswith('The selection \"empty\" must end after it starts')\n"
        "assert data.selectionGroup('RM').count == 3\n"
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

#include "resultsmanager/resultsmanager.h"
#include "results/result.h"

#include <QtConcurrent>

// Follows what a registered Python function returns on its way to a Result: a number or numeric
// text becomes a value, None or other text becomes NaN, and an exception becomes NaN plus one
// reported error.
TEST_F(ScriptingCalls, AssociatedResultsFromPythonOnAnyThread)
{
    // Must exist before the scripts run, as it collects the errors they report; the checks below
    // compare its list exactly.
    PythonSignals s;
    // Registering "two" a second time replaces the function instead of listing the name twice. The
    // value 2.0 comes with an uncertainty of 0.02, a hundredth of it. The function "name" shows
    // that the selection itself is passed in: "one" has three letters, giving 3.0. The module math
    // imported here is also used by the next script.
    check(QStringLiteral(
        "g = data.createSelectionGroup('G', data.Sample)\n"
        "sel = data.createSelection(g, datetime.datetime(2020, 1, 1), datetime.datetime(2020, 1, 2), 'one')\n"
        "data.registerAssociatedResult('two', lambda s: 2.0)\n"
        "data.registerAssociatedResult('none', lambda s: None)\n"
        "data.registerAssociatedResult('text', lambda s: 'no number')\n"
        "data.registerAssociatedResult('numeric text', lambda s: '4')\n"
        "data.registerAssociatedResult('name', lambda s: len(s.name))\n"
        "def broken(s):\n"
        "    raise ValueError('broken for ' + s.name)\n"
        "data.registerAssociatedResult('broken', broken)\n"
        "data.registerAssociatedResult('two', lambda s: 2.0)\n"
        "assert data.associatedResultNames().count('two') == 1\n"
        "assert err(data.registerAssociatedResult, 'x', 3) == 'Object supplied for x is not callable'\n"
        "import math\n"
        "r = data.associatedResult(sel, 'two')\n"
        "assert (r.value(), r.uncertainty()) == (2.0, 0.02), (r.value(), r.uncertainty())\n"
        "v = data.associatedResult(sel, 'numeric text')\n"
        "assert v.value() == 4.0, (v.value(), v.uncertainty())\n"
        "assert data.associatedResult(sel, 'name').value() == 3.0\n"
        "for name in ['none', 'text']:\n"
        "    r = data.associatedResult(sel, name)\n"
        "    assert math.isnan(r.value()) and math.isnan(r.uncertainty()), name\n"));
    // A function that returns None or plain text gives NaN quietly. This has to be checked before
    // the raising function is called, because that one does add an entry.
    EXPECT_TRUE(s.errorValues.isEmpty());
    // The exception inside the function is captured once (the flag of the interpreter is set) and the
    // result is NaN; the script itself goes on.
    OvPy().evalString(QStringLiteral("r = data.associatedResult(sel, 'broken')\n"
                                     "broken_is_nan = math.isnan(r.value()) and math.isnan(r.uncertainty())\n"),
                      OstrelPyObject(), 257);
    // The variable is assigned after the failing look-up, so it exists only if the script carried
    // on past the error, and it is true only if both numbers are NaN.
    EXPECT_TRUE(eval(QStringLiteral("broken_is_nan")).toBool());
    // Compares the whole list, so an error reported twice, once in the function and once more by
    // the script around it, would fail.
    EXPECT_EQ(s.errorValues, QStringList{QStringLiteral("broken for one")});

    // Asked from a pool thread, the function takes the interpreter lock there.
    OvPy().clearError();
    // A new name is needed here: a result already computed on this thread could be answered from
    // the cache, and the function would then not run on the pool thread at all.
    check(QStringLiteral("data.registerAssociatedResult('pooled', lambda s: 2.0)"));
    // Fetched on this thread before the work is handed over, so the pool thread does not look up
    // the group while this thread carries on.
    const auto selection = Session().data()->selectionGroup(QStringLiteral("G"))->selections().first();
    // The selection is captured by value, so the lambda does not depend on a local variable of
    // this function, which a failed assertion below would leave early. QtConcurrent::run returns
    // at once with the future.
    QFuture<Result> asked = QtConcurrent::run([selection] {
        return Session().results()->associatedResult(selection, QStringLiteral("pooled"));
    });
    // Polls instead of calling result(), which would block this thread until the function is done.
    // If the function could not get the interpreter lock, the limit turns what would be an endless
    // wait into a failed test.
    ASSERT_TRUE(ostreltest::waitFor([&] { return asked.isFinished(); }, 5000));
    // The future is finished at this point, so result() returns without waiting.
    EXPECT_EQ(asked.result().value(), 2.0);
    // The same hundredth of the value as on the main thread: 0.01 times 2.0.
    EXPECT_NEAR(asked.result().uncertainty(), 0.02, 1e-15);
    // Leaves no registered function behind. The test after this one expects the list of names to
    // be exactly its own "rho", so a name that survived would make it fail.
    check(QStringLiteral("for n in data.associatedResultNames():\n    data.removeAssociatedResult(n)\n"));
}

// Clearing the cached results from a script forgets the values, never the registered functions: the
// next request computes each again from the current data. A name nobody registered has no value to
// read (never the empty result's 0): the look-up raises, naming it and the names there are.
TEST_F(ScriptingCalls, ClearedAssociatedResultsAreComputedAgainAndAnUnregisteredNameRaises)
{
    // The function returns a quarter of the number of its calls, so the value tells whether it
    // ran. The first request gives 0.25, the second 0.25 again from the cache, and the one after
    // clearing 0.5, with two calls in total. The error is caught by hand since err would lose its
    // type: it must be NameNotFound and yet be caught as a KeyError. A plain KeyError shows its
    // argument in quotes, so the text is compared exactly too. After removal, the value computed
    // earlier must not answer for "rho".
    check(QStringLiteral(
        "import ostrel\n"
        "g = data.createSelectionGroup('G', data.Sample)\n"
        "sel = data.createSelection(g, datetime.datetime(2020, 1, 1), datetime.datetime(2020, 1, 2), 'one')\n"
        "calls = []\n"
        "def counted(s):\n"
        "    calls.append(s.name)\n"
        "    return 0.25 * len(calls)\n"
        "data.registerAssociatedResult('rho', counted)\n"
        "first = data.associatedResult(sel, 'rho').value()\n"
        "assert data.associatedResult(sel, 'rho').value() == first, 'cached'\n"
        "data.clearCachedResults()\n"
        "assert data.associatedResultNames() == ['rho'], data.associatedResultNames()\n"
        "again = data.associatedResult(sel, 'rho').value()\n"
        "assert (first, again, len(calls)) == (0.25, 0.5, 2), (first, again, calls)\n"
        "try:\n"
        "    data.associatedResult(sel, 'never registered')\n"
        "except KeyError as e:\n"
        "    assert type(e) is ostrel.NameNotFound, type(e)\n"
        "    assert str(e) == 'No associated result is registered under the name \"never registered\" (registered: rho)', str(e)\n"
        "else:\n"
        "    raise AssertionError('an unregistered name gave a value')\n"
        "data.removeAssociatedResult('rho')\n"
        "assert 'registered: none' in err(data.associatedResult, sel, 'rho')\n"));
}

// A spline type that needs more points than there are is replaced by a simpler one and a note is
// printed; a wrong name, an empty array or arrays of different length are refused instead.
TEST_F(ScriptingCalls, SplinesThroughArraysAdjustTheirTypeToThePoints)
{
    // Created before the script so that it receives the notes the calls print. The output is
    // compared as a whole at the end, so an additional line would fail as well.
    PythonSignals s;
    // A single point makes Akima fall back to the mean, so the curve is 5 at each of the three
    // places asked for. The call with two points must also succeed, but it adds no line of its own
    // to the expected output; nor does NoData with one point. Type names are case sensitive, as
    // "akima" shows. Empty weights are refused even for NoData, so the check of the arrays does
    // not depend on the type.
    check(QStringLiteral(
        "opts = data.splineOptions()\n"
        "assert len(opts) == 23 and opts[0] == 'NoData' and opts[-1] == 'Spline_AutoSmooth'\n"
        "sx = np.array([0.0, 1.0, 2.0])\n"
        "one = data.spline([1.0], [5.0], [1.0], 'Akima', sx)\n"
        "assert one.tolist() == [5.0, 5.0, 5.0], one\n"
        "three = data.spline([0.0, 1.0, 2.0], [0.0, 2.0, 4.0], [1, 1, 1], 'Akima', np.array([0.5]))\n"
        "assert abs(three[0] - 1.0) < 1e-12, three\n"
        "data.spline([0.0, 1.0], [0.0, 2.0], [1, 1], 'Akima', sx)\n"
        "data.spline([1.0], [5.0], [1.0], 'NoData', sx)\n"
        "assert err(data.spline, [1.0], [5.0], [1.0], 'akima', sx) == 'The specified spline type (akima) is invalid.'\n"
        "assert err(data.spline, [1.0], [5.0], [], 'NoData', sx) == 'At least one of the input arrays contains no data'\n"
        "assert err(data.spline, [1.0, 2.0], [5.0], [1.0, 1.0], 'LinearFit', sx) == "
        "'x, y and w differ in length (2, 1 and 2 values).'\n"));
    // Step-linear through (0, 0), (1, 2), (2, 4) at 0.5 is 1 (worked by hand); the notes name the
    // requested type and the number of points, one note per changed type.
    EXPECT_EQ(s.out, QStringLiteral("spline: used MeanMean rather than Akima since there are only 1 data points\n"
                                    "spline: used StepLinear rather than Akima since there are only 3 data points\n"));
}

// Covers helpers that take numpy arrays and return plain Python values. The checks concern the
// shape of the answers and a rough size, not exact smoothing results.
TEST_F(ScriptingCalls, NumericalHelpersTakeArraysAndGiveTuples)
{
    // csaps returns the smoothing parameter as its second value: the one given, here 0.5, or a
    // positive one it chose when the argument is left out. For timeOffset the two signals differ
    // in height by a factor of 1000, so the match cannot rest on their scale. The sign of the
    // offset is left open by the inner abs, and the tolerance of 0.2 s is two steps of the 0.1 s
    // grid.
    check(QStringLiteral(
        "x = np.linspace(0, 10, 21)\n"
        "y = np.sin(x)\n"
        "yy, p, gcv = data.csaps(x, y, np.ones_like(x), x, 0.5)\n"
        "assert p == 0.5 and len(yy) == 21 and isinstance(gcv, float)\n"
        "yy, chosen, gcv = data.csaps(x, y, np.ones_like(x), x)\n"
        "assert chosen > 0\n"
        // A signal that rises at 30 s, and the same rise on a clock 4 s behind: the offset is about 4 s.
        "t = np.arange(0.0, 100.0, 0.1)\n"
        "a = np.where((t > 30) & (t < 60), 1000.0, 0.0)\n"
        "b = np.where((t > 34) & (t < 64), 1.0, 0.0)\n"
        "off = data.timeOffset(t, a, t, b)\n"
        "assert abs(abs(off) - 4.0) < 0.2, off\n"));
}

#include <QSettings>
#include <QTemporaryDir>

// The favourites are read from the application settings and not from the session, so the test
// writes them there itself and has to take them away again at the end.
TEST_F(ScriptingCalls, SessionVersionCitationsAndFavourites)
{
    // Two entries share the name A and only the later one has lastUsed, so asking by name shows
    // which of the two is returned. B has no config, which must not keep it from being listed.
    QSettings().setValue(QStringLiteral("export/favorites"),
                         QByteArray(R"([{"name": "A", "type": 1, "config": {"excel": false}},
                                        {"name": "B", "type": 1},
                                        {"name": "A", "type": 1, "lastUsed": "01/02/2020 10:11:12"}])"));
    // The look-up by index does not count from the end as Python lists do: with three entries, -1
    // is refused just like 3. The text cited twice appears once, which together with the first
    // citation makes 2. With no data in the session the global start time is the epoch, compared
    // through fromtimestamp, which like the result is in local time.
    check(QStringLiteral(
        "v = data.version()\n"
        "assert v == ['v4', 0, 0], v\n"
        "assert [f['name'] for f in data.exportFavorites()] == ['A', 'B', 'A']\n"
        "assert data.exportFavorite('A')['lastUsed'] == '01/02/2020 10:11:12'\n"
        "assert data.exportFavorite(1)['name'] == 'B'\n"
        "for i in (-1, 3):\n"
        "    assert err(data.exportFavorite, i) == 'No favorite for the specified index.'\n"
        "assert err(data.exportFavorite, 'C') == 'No favorite for the specified name.'\n"
        "data.addCitationToSession('UPbDownHole')\n"
        "data.addCitationToSession('my own text')\n"
        "data.addCitationToSession('my own text')\n"
        "cites = data.thingsToCite()\n"
        "assert cites.count('my own text') == 1 and len(cites) == 2, cites\n"
        "assert data.globalStartTime() == datetime.datetime.fromtimestamp(0)\n"
        "assert err(data.dataReductionScheme, 'No Such Scheme') == \"Couldn't find a plugin by name: No Such Scheme\"\n"
        "assert err(data.exportFile, r'%1', {'config': {'excel': True}}) is not None\n")
              .arg(ostreltest::unreachablePath(QStringLiteral("x"))));
    // Settings that cannot be parsed count as no favourites: the list is empty and nothing is
    // raised. Index 0, valid a moment ago, then gets the ordinary message for an unknown index, so
    // the settings are read afresh for each call.
    QSettings().setValue(QStringLiteral("export/favorites"), QByteArray("not json"));
    check(QStringLiteral("assert data.exportFavorites() == []\n"
                         "assert err(data.exportFavorite, 0) == 'No favorite for the specified index.'\n"));
    // QSettings writes to lasting storage, so the entry would otherwise still be there for later
    // tests and later runs.
    QSettings().remove(QStringLiteral("export/favorites"));
}

// A reset made by a script must not pull its variables away while it is still running. They are
// cleared once it has ended, both in a direct run and in a threaded one.
TEST_F(ScriptingCalls, ResetFromAScriptKeepsItsVariablesUntilItEnds)
{
    // Taken before the reset and kept as text, so it can be compared after the old session has
    // gone.
    const QString before = Session().uuid().toString();
    // The script reads the identifier on both sides of the reset through the same name, data. The
    // assertion after the reset uses first, so it would raise a NameError if the variables were
    // cleared at the moment of the reset.
    check(QStringLiteral("first = data.sessionUUID()\n"
                         "data.resetSession()\n"
                         "second = data.sessionUUID()\n"
                         "assert first != second\n"
                         "still_here = first\n"));
    // The script's variables went when it ended; the new session's scripting object is in place.
    EXPECT_FALSE(eval(QStringLiteral("'still_here' in globals()")).toBool());
    // Confirms from C++ that a new session was really started, independently of what the script
    // saw.
    EXPECT_NE(Session().uuid().toString(), before);
    // The main module's data has to speak for the new session. If the object of the old one had
    // stayed there, the two identifiers would differ.
    EXPECT_EQ(eval(QStringLiteral("data.sessionUUID()")).toString(), Session().uuid().toString());

    // Asked from a threaded run, the reset happens on the application's thread.
    PythonSignals s;
    // From here evalString works off this thread and its outcome has to be awaited. The signals
    // object above is new, so its done count starts with this run.
    OvPy().setThreaded(true);
    // after_reset is assigned once the reset has returned, so it belongs to the time after the new
    // session began and still has to be gone when the script ends.
    OvPy().evalString(QStringLiteral("data.resetSession()\nafter_reset = 1\n"));
    // The reset needs this thread, so the wait has to let events through: simply blocking here
    // would keep the script waiting for a reset that could never start.
    ASSERT_TRUE(ostreltest::waitFor([&] { return s.done == 1; }, 10000));
    // Back to direct running before the eval below, whose answer is needed at once.
    OvPy().setThreaded(false);
    // A failed reset would show as a reported error and not as a missing done signal; the
    // collected error text is printed along with it.
    EXPECT_TRUE(s.errorValues.isEmpty()) << s.err.toStdString();
    // Since the variable was set after the reset, its absence shows that the clearing comes at the
    // end of the script and not as part of the reset itself.
    EXPECT_FALSE(eval(QStringLiteral("'after_reset' in globals()")).toBool());
}

// Each sample becomes four points in the log's arrays: just before its start, at its start, at its
// end and just after it, with the states 0, 1, 1, 0. Three samples therefore make the length of 12
// that later calls must match. The arrays are then changed in place, so ch, fetched once, shows
// the new values.
TEST_F(ScriptingCalls, LaserLogsMadeFromDictsAndChangedInPlace)
{
    // The bad list ends with its only invalid entry, element 3 counted from 0; that no log remains
    // shows the entries are checked before one is made. Sample b runs from x 5 to 6, giving 5, 5,
    // 6, 6. The comparison of times sets rtol to 0 because the default of 1e-5 would allow hours
    // at values near 1.6e9. setLaserLogArray sends no logsChanged, so the count stays 1, while
    // setLaserLogData raises it to 2. The log starts with a and ends with c, although b comes
    // first in the list.
    check(QStringLiteral(
        "d = datetime.datetime\n"
        "logs_changed = []\n"
        "data.logsChanged.connect(lambda: logs_changed.append(1))\n"
        "assert data.importedLogs() == [] and data.laserLogSamples() == [] and data.laserData() == {}\n"
        "samples = [\n"
        "  {'name': 'b', 'startTime': d(2020, 1, 1, 0, 1, 0), 'endTime': d(2020, 1, 1, 0, 1, 30), 'startX': 5, 'endX': 6, 'width': 20},\n"
        "  {'name': 'a', 'startTime': d(2020, 1, 1, 0, 0, 0), 'endTime': d(2020, 1, 1, 0, 0, 30), 'repRate': 10},\n"
        "  {'name': 'c', 'startTime': d(2020, 1, 1, 0, 2, 0), 'endTime': d(2020, 1, 1, 0, 2, 30), 'shape': 'Square'},\n"
        "]\n"
        "bad = samples + [{'name': 'broken', 'startTime': 'yesterday', 'endTime': d(2020, 1, 1)}]\n"
        "assert err(data.createLaserLog, '/logs/bad.csv', bad) == "
        "'Laser log element 3 (\"broken\") has no valid \"startTime\".'\n"
        "assert data.importedLogs() == [] and data.laserLogSamples() == []\n"
        "data.createLaserLog('/logs/one.csv', samples)\n"
        "assert len(logs_changed) == 1\n"
        "ch = data.laserData()['/logs/one.csv']\n"
        "assert sorted(ch) == ['angle', 'height', 'reprate', 'shape', 'state', 'width', 'x', 'y', 'z']\n"
        "assert ch['state'].data().tolist() == [0, 1, 1, 0] * 3\n"
        "t = ch['state'].time()\n"
        "s0 = d(2020, 1, 1, 0, 1, 0).timestamp(); e0 = d(2020, 1, 1, 0, 1, 30).timestamp()\n"
        "assert np.allclose(t[:4], [s0 - 1e-6, s0, e0, e0 + 1e-6], rtol=0, atol=1e-7), t[:4]\n"
        "assert ch['x'].data()[:4].tolist() == [5, 5, 6, 6]\n"
        "assert ch['shape'].data().tolist() == [1] * 12\n"
        "log = data.importedLogs()[0]\n"
        "assert log.startTime() == d(2020, 1, 1, 0, 0, 0) and log.endTime() == d(2020, 1, 1, 0, 2, 30)\n"
        "sm = data.laserLogSamples()\n"
        "assert [s.sampleName() for s in sm] == ['b', 'a', 'c']\n"
        "assert sm[0].property('spot_width') == 20 and sm[2].property('spot_shape') == 'Square'\n"
        "assert err(data.setLaserLogArray, '/logs/one.csv', 'laserx', [1, 2, 3, 4, 5]) == "
        "\"The array has 5 values; the laser log's laserx has 12.\"\n"
        "data.setLaserLogArray('/logs/one.csv', 'laserx', np.arange(12.0))\n"
        "assert ch['x'].data().tolist() == list(range(12))\n"
        "assert len(logs_changed) == 1\n"
        "data.setLaserLogData('/logs/one.csv', 'laserspotwidth', 50)\n"
        "assert ch['width'].data().tolist() == [50] * 12 and len(logs_changed) == 2\n"
        // Each refusal names what it could not find, and what there is.
        "arrays = ('lasertime, laserstate, laserx, lasery, laserz, laserspotshape, laserspotheight, laserspotwidth, '\n"
        "          'laserslitangle, laservertexnumber, laserreprate')\n"
        "for call, value in ((data.setLaserLogData, 1), (data.setLaserLogArray, [1.0] * 12)):\n"
        "    assert err(call, '/logs/none.csv', 'laserx', value) == \\\n"
        "        'Could not find the specified log to set data for: /logs/none.csv (the laser logs are /logs/one.csv).'\n"
        "    for bad in ('LaserX', 'nonsense', ''):\n"
        "        said = err(call, '/logs/one.csv', bad, value)\n"
        "        assert said == 'The laser array \"%s\" is invalid: the laser arrays are %s.' % (bad, arrays), said\n"
        // No index time yet: the resampled form leaves the log out.
        "assert data.laserData(True) == {}\n"));
    // An index time that reaches beyond the log on both sides: NaN outside, numpy.interp inside.
    auto index = QSharedPointer<OstrelArray>::create(arma::regspace<OstrelArray>(0, 10, 200) +
                                                     double(QDateTime(QDate(2020, 1, 1), QTime(0, 0)).toSecsSinceEpoch()) - 20);
    // The index has 21 times, from 20 s before midnight to 180 s after it. The log covers 0 to 150
    // s, so two points lie before it, three after it and 16 inside. Local time is used on purpose,
    // matching the datetimes without a zone in the script.
    Session().data()->setIndexTime(index);
    // numpy.interp needs increasing times, so the script sorts the arrays of b, a, c first. For
    // example, at 40 s the value lies between the last point of a, 7 at 30 s, and the first of b,
    // 0 at 60 s: 7 - 7 * 10 / 30 is about 4.67. Resampling in the order given would join the wrong
    // neighbours.
    check(QStringLiteral(
        "on = data.laserData(True)['/logs/one.csv']\n"
        "it = on['x'].time()\n"
        "lt = ch['x'].time(); lx = ch['x'].data()\n"
        "inside = (it >= lt.min()) & (it <= lt.max())\n"
        "assert np.isnan(on['x'].data()[~inside]).all()\n"
        "order = np.argsort(lt)\n"
        // The samples were given out of time order; the resampling goes by time all the same.
        "assert np.allclose(on['x'].data()[inside], np.interp(it[inside], lt[order], lx[order])), on['x'].data()[inside]\n"));
}

// Records and imports report failure in different ways: a record with an unusable time gives None,
// importData gives False, and importLog raises.
TEST_F(ScriptingCalls, FileAndSampleRecordsAndImportsRefuseWhatIsNoFile)
{
    // The folder and its contents are deleted when this object goes out of scope, so it has to
    // live until the scripts are done.
    QTemporaryDir dir;
    // A raw string, so that backslashes in a path are not read as escapes.
    run(QStringLiteral("folder = r'%1'").arg(dir.path()));
    // A datetime.date is not a datetime and is refused like None or text, and the list of files
    // stays at one entry. The paths named in the records need not exist, since the records only
    // describe files. The stored path is compared with f.filePath() and not with the text passed
    // in, which leaves room for the path being rewritten on the way.
    check(QStringLiteral(
        "d = datetime.datetime\n"
        "f = data.createImportedFileMetadata(d(2020, 1, 1), d(2020, 1, 2), '/data/a.csv', d(2020, 1, 3), 5, ['U238'])\n"
        "assert f.channelList() == ['U238'] and [x.filePath() for x in data.importedFiles()] == [f.filePath()]\n"
        "assert data.createImportedFileMetadata(datetime.date(2020, 1, 1), d(2020, 1, 2), '/b', d(2020, 1, 3), 1, []) is None\n"
        "assert data.createImportedFileMetadata(None, d(2020, 1, 2), '/b', d(2020, 1, 3), 1, []) is None\n"
        "assert len(data.importedFiles()) == 1\n"
        "s = data.createFileSampleMetadata('S1', d(2020, 1, 1), d(2020, 1, 2), '/data/a.csv')\n"
        "assert [x.sampleName() for x in data.massSpecSamples()] == ['S1']\n"
        "assert data.createFileSampleMetadata('S2', 'noon', d(2020, 1, 2), '/data/a.csv') is None\n"
        "assert data.importData(folder) is False\n"
        "assert data.importData(folder + '/missing.csv') is False\n"
        "assert err(data.importLog, folder + '/missing.csv') is not None\n"));
}

// Writing is checked with h5py and not only with the helpers' own readers, so a mistake made alike
// in writing and reading cannot cancel out.
TEST_F(ScriptingCalls, Hdf5HelpersWriteWhatH5pyReadsBack)
{
    // The scripts write real files; the folder removes them at the end of the test.
    QTemporaryDir dir;
    // Passed as a variable so that the long script below needs no placeholder of its own.
    run(QStringLiteral("folder = r'%1'").arg(dir.path()));
    // Rewriting g/x with five values instead of three has to work although the dataset is not
    // chunked, and HDF5 cannot resize such a dataset. A leading slash makes no difference, and an
    // empty path means the root for attributes. Integers are stored in 32 bits, so 2 ** 40 is
    // refused; True is refused too, although bool is a kind of int in Python. A missing array
    // reads as None, a missing attribute raises. For the odd paths near the end only returning
    // matters, whatever the outcome.
    check(QStringLiteral(
        "import h5py, os\n"
        "f = os.path.join(folder, 'x.h5')\n"
        "data.createH5Array(f, '/g/x', [1.0, 2.0, 3.0])\n"
        "with h5py.File(f, 'r') as h:\n"
        "    assert h['g/x'].dtype == np.float64 and h['g/x'][()].tolist() == [1.0, 2.0, 3.0]\n"
        "    assert h['g/x'].chunks is None and h['g/x'].compression is None\n"
        "data.createH5Array(f, 'g/x', [4.0, 5.0, 6.0])\n"
        "data.createH5Array(f, 'g/x', np.arange(5.0))\n"
        "with h5py.File(f, 'r') as h:\n"
        "    assert h['g/x'][()].tolist() == [0, 1, 2, 3, 4]\n"
        "assert data.getH5Array(f, 'g/x').tolist() == [0, 1, 2, 3, 4]\n"
        "assert data.getH5Array(f, 'g/missing') is None and data.getH5Array(folder + '/none.h5', 'x') is None\n"
        "data.createH5Attr(f, '', 'n', 3)\n"
        "data.createH5Attr(f, '', 'n', 4)\n"
        "data.createH5Attr(f, '/g/x', 'unit', 'ppm')\n"
        "data.createH5Attr(f, '/g', 'scale', 2.5)\n"
        "data.createH5Array(f, 'top', [7.0])\n"
        "data.createH5Attr(f, 'top', 'atRoot', 1)\n"
        "with h5py.File(f, 'r') as h:\n"
        "    assert h.attrs['n'] == 4 and h.attrs['n'].dtype == np.int32, h.attrs['n'].dtype\n"
        "    assert h['g/x'].attrs['unit'] == 'ppm' and h['g'].attrs['scale'] == 2.5\n"
        "    assert h['top'].attrs['atRoot'] == 1\n"
        "with h5py.File(f, 'a') as h:\n"
        "    h.attrs['wide'] = np.int64(5)\n"
        "    h.attrs['fixed'] = np.bytes_(b'abc')\n"
        "assert data.getH5Attr(f, '', 'n') == 4 and type(data.getH5Attr(f, '', 'n')) is int\n"
        "assert data.getH5Attr(f, '/g/x', 'unit') == 'ppm' and data.getH5Attr(f, 'g', 'scale') == 2.5\n"
        "assert data.getH5Attr(f, '/top', 'atRoot') == 1\n"
        "for name in ('wide', 'fixed'):\n"
        "    assert err(data.getH5Attr, f, '', name) == 'Unsupported data type for hdf5 attribute.', name\n"
        "assert err(data.getH5Attr, f, '', 'missing') is not None\n"
        "for bad in (True, None, [1], 2 ** 40):\n"
        "    assert err(data.createH5Attr, f, '', 'bad', bad) == 'Unsupported data type for hdf5 attribute.', bad\n"
        "data.createH5String(f, '/s', 'héllo')\n"
        "data.createH5String(f, 's', 'again')\n"
        "assert data.getH5String(f, '/s') == 'again' and data.getH5String(f, 's') == 'again'\n"
        "assert data.getH5String(f, '') is None\n"
        "with h5py.File(f, 'r') as h:\n"
        "    assert h['s'].asstr()[()] == 'again' and h['s'].shape == ()\n"
        "assert err(data.createH5Group, '', '') == 'Invalid hdf5 group path specified.'\n"
        "assert err(data.createH5Group, '', 'g') == 'Invalid hdf5 file path specified.'\n"
        "assert err(data.createH5String, f, '', 'x') == 'Invalid hdf5 dataset path specified.'\n"
        "data.createH5Group(f, 'a/b/c')\n"
        "assert err(data.createH5Group, f, 'a/b/c') is not None\n"
        "for path in ('..', 'a//', 'g/x/', '/../x'):\n"
        "    err(data.createH5Array, f, path, [1.0])\n"
        "    err(data.getH5Array, f, path)\n"
        "    err(data.createH5Attr, f, path, 'v', 1.0)\n"
        "text = os.path.join(folder, 'plain.txt')\n"
        "open(text, 'w').write('not hdf5')\n"
        "assert err(data.createH5Array, text, 'x', [1.0]) is not None\n"
        "assert open(text).read() == 'not hdf5'\n"));
}

// A full disk (the file may not grow past its size) fails every writing helper with the file's name and
// the system's reason, also where the library writes what it holds only as the file closes (a small
// array, a group), which used to leave the script believing it was written.
TEST_F(ScriptingCalls, Hdf5HelpersThatCannotWriteNameTheFileAndTheReason)
{
    // Holds the one file the test works on; the object outlives both the limit and the checks.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("x.h5"));
    // The file must exist with something in it before the limit is set, since the limit is taken
    // from its size.
    check(QStringLiteral("f = r'%1'\n"
                         "data.createH5Array(f, 'first', [1.0])\n")
              .arg(file));
    {
        // The limit equals the present size, so no write can make the file longer. It holds only
        // inside these braces and ends with them, also when something fails in between.
        ostreltest::FileSizeLimit limit(rlim_t(QFileInfo(file).size()));
        // The messages are only gathered here and judged after the limit has gone, so that
        // reporting a failure is not itself held back by it. The sizes differ on purpose: the
        // small array is 64 bytes and the large one 800000, so both data held back until closing
        // and data written straight away are covered.
        run(QStringLiteral("refused = [(what, err(call, f, *args)) for what, call, args in [\n"
                           "    ('small array', data.createH5Array, ('small', [2.0] * 8)),\n"
                           "    ('large array', data.createH5Array, ('large', np.arange(100000.0))),\n"
                           "    ('group', data.createH5Group, ('a/b/c',)),\n"
                           "    ('text', data.createH5String, ('s', 'x' * 10000)),\n"
                           "    ('attribute', data.createH5Attr, ('', 'note', 'y' * 10000))]]\n"));
    }
    // A None in the list means the helper claimed success. Otherwise both the path and the
    // system's reason must be in the message, wherever in the call the failure came up.
    check(QStringLiteral("for what, message in refused:\n"
                         "    assert message is not None, what + ' reported as written'\n"
                         "    assert f in message and '%1' in message, (what, message)\n")
              .arg(QLatin1String(ostreltest::kFileTooLarge)));
}

// The frame has one row for each selection, numbered from 0 with ten digits. Its columns are the
// selection properties, followed by each channel combined with each statistic. Channel properties
// are appended as further rows at the bottom.
TEST_F(ScriptingCalls, FramesMatchADataFrameBuiltByHand)
{
    // The value at second k is k, so the means are easily checked: the first selection, from 10 to
    // 20 s, gives 14.5 for ten points or 15 for eleven. The test accepts either count and computes
    // its mean from the count reported. Statistic names ignore case, but the column keeps the
    // spelling given, and an unknown one gives an empty column. In the Units row the five columns
    // hold nothing for Name, CPS, nothing, V, nothing. A group stands for its selections, so an
    // empty one adds no rows.
    check(QStringLiteral(
        "import pandas as pd\n"
        "t = np.arange(1.0e9, 1.0e9 + 100.0)\n"
        "cu = data.createTimeSeries('Cu63', data.Input, t, np.arange(100.0), {'Units': 'CPS'})\n"
        "zn = data.createTimeSeries('Zn66', data.Input, t, np.full(100, 5.0), {'Units': 'V'})\n"
        "g = data.createSelectionGroup('G', data.Sample)\n"
        "empty = data.createSelectionGroup('Empty', data.Sample)\n"
        "ts = datetime.datetime.fromtimestamp\n"
        "s0 = data.createSelection(g, ts(1.0e9 + 10), ts(1.0e9 + 20), 'first')\n"
        "s1 = data.createSelection(g, ts(1.0e9 + 50), ts(1.0e9 + 60), 'second')\n"
        "f = data.frame([s0, s1], ['Name'], [cu], ['mean', 'NPOINTS', 'nonsense'])\n"
        "assert list(f.columns) == ['Name', 'Cu63 mean', 'Cu63 NPOINTS', 'Cu63 nonsense'], list(f.columns)\n"
        "assert list(f.index) == ['0000000000', '0000000001']\n"
        "n0 = int(((t >= 1.0e9 + 10) & (t < 1.0e9 + 20)).sum())\n"
        "assert all(isinstance(v, int) for v in f['Cu63 NPOINTS']), f.dtypes\n"
        "assert f['Cu63 nonsense'].isna().all()\n"
        "upper = data.frame([s0, s1], ['Name'], [cu], ['MEAN'])\n"
        "assert (upper['Cu63 MEAN'].values == f['Cu63 mean'].values).all()\n"
        // The same table built independently: values from the channel and the selection times.
        "rows = {}\n"
        "for i, (s, start) in enumerate([(s0, 10), (s1, 50)]):\n"
        "    inside = (t >= 1.0e9 + start) & (t <= 1.0e9 + start + 10)\n"
        "    n = int(f['Cu63 NPOINTS'][i])\n"
        "    assert n in (int(inside.sum()), int(inside.sum()) - 1), (n, inside.sum())\n"
        "    rows['%010d' % i] = [s.name, float(np.mean(np.arange(100.0)[start:start + n])), n, None]\n"
        "expected = pd.DataFrame.from_dict(rows, orient='index', columns=list(f.columns))\n"
        "pd.testing.assert_frame_equal(f, expected)\n"
        "assert abs(f['Cu63 mean'][0] - np.mean(np.arange(100.0)[10:10 + f['Cu63 NPOINTS'][0]])) < 1e-9\n"
        // Channel-property rows: None under selection properties, the value under the first statistic.
        "p = data.frame([s0], ['Name'], [cu, zn], ['mean', 'sum'], ['Units'])\n"
        "assert list(p.index) == ['0000000000', 'Units']\n"
        "units = p.loc['Units'].tolist()\n"
        "assert units[0] is None and units[1] == 'CPS' and units[3] == 'V', units\n"
        "assert pd.isna(units[2]) and pd.isna(units[4])\n"
        "a = data.frame([s0], [], [cu], ['mean'], [], ['notRegistered'])\n"
        "assert a['notRegistered'].isna().all()\n"
        "e = data.frame([], ['Name'], [cu], ['mean'])\n"
        "assert e.empty and list(e.columns) == ['Name', 'Cu63 mean']\n"
        "grouped = data.frame([g, empty], ['Name'], [cu], ['mean'])\n"
        "assert grouped['Name'].tolist() == ['first', 'second']\n"
        // Channel properties without any statistic cannot be built: None, not the frame made before.
        "assert data.frame([s0], ['Name'], [cu], [], ['Units']) is None\n"));
}

// Guards the interface that scripts depend on: a name that disappears, or a default that is no
// longer there, fails here even if no other test uses it.
TEST_F(ScriptingCalls, EveryMethodOfTheIndexAndItsShorterSignatures)
{
    // "incompatible function arguments" is the text pybind11 raises when no signature fits, so
    // this one phrase separates a lost default from an error made by the call itself. Other errors
    // are accepted, as for the log path that does not exist. The calls really run and share one
    // session, so the channels and groups they make stay for the entries after them. Calls with
    // two forms appear with both, such as exportFavorite with a number and with a name.
    check(QStringLiteral(
        "index = '''timeSeries timeSeriesList timeSeriesNames timeSeriesByMass createTimeSeries\n"
        "createTimeSeriesFromMetadata createTimeSeriesFromResults createTimeSeriesFromSums createBeamSeconds\n"
        "removeTimeSeries clearIndexTime calculateTotalBeam emitDataChanged addDataToInput addManyDataToInput frame\n"
        "selectionGroup selectionGroupList selectionGroupNames createSelectionGroup removeSelectionGroup\n"
        "createSelection createSelections checkSelections activeSelectionGroup setActiveSelectionGroup\n"
        "activeSelection setActiveSelection spline splineOptions clearCachedSplines csaps updateResults result\n"
        "groupResult associatedResult associatedResultNames registerAssociatedResult removeAssociatedResult\n"
        "clearCachedResults propagateErrors compileDownhole timeOffset referenceMaterialNames\n"
        "referenceMaterialData oxideToElementFactor elements dataReductionSchemeNames dataReductionScheme\n"
        "qaqcNames qaqc exportFile exportFavorites exportFavorite addCitationToSession thingsToCite version\n"
        "resetSession saveSession sessionFilePath sessionUUID globalStartTime globalEndTime importedFiles\n"
        "importedLogs laserLogSamples massSpecSamples createImportedFileMetadata createFileSampleMetadata\n"
        "createLaserLog setLaserLogData setLaserLogArray laserData importData importLog importISValues\n"
        "getH5Array getH5Attr getH5String createH5Group createH5Array createH5Attr createH5String\n"
        "pythonTypeString dataChanged channelCreated channelChanged channelDeleted selectionGroupsChanged\n"
        "logsChanged activeSelectionChanged activeSelectionGroupChanged selectionChanged drsFinished'''.split()\n"
        "missing = [m for m in index if m not in dir(data)]\n"
        "assert missing == [], missing\n"
        // Every call with its trailing defaults left out reaches the call itself: what it raises then
        // is the call's own error, never a refusal of the arguments.
        "t = np.array([1.0, 2.0, 3.0])\n"
        "c = data.createTimeSeries('C', data.Output, t, t)\n"
        "g = data.createSelectionGroup('G', data.Sample)\n"
        "s = data.createSelection(g, datetime.datetime(2020, 1, 1), datetime.datetime(2020, 1, 2), 's')\n"
        "shorter = [\n"
        "  (data.timeSeriesList, ()), (data.timeSeriesList, (7,)), (data.timeSeriesNames, ()), (data.timeSeriesNames, (7,)),\n"
        "  (data.createTimeSeries, ('X', data.Output)), (data.createTimeSeries, ('X', data.Output, t)),\n"
        "  (data.createTimeSeries, ('X', data.Output, t, t)),\n"
        "  (data.createTimeSeriesFromMetadata, ('M', 'Name')), (data.createTimeSeriesFromMetadata, ('M', 'Name', [s])),\n"
        "  (data.createTimeSeriesFromMetadata, ('M', 'Name', [s], 0.0)),\n"
        "  (data.createTimeSeriesFromResults, ('R', c)), (data.createTimeSeriesFromResults, ('R', c, [s])),\n"
        "  (data.createTimeSeriesFromSums, ('S', c, [s], 1.0)), (data.createTimeSeriesFromSums, ('S', c, [s], 1.0, 0.0)),\n"
        "  (data.createTimeSeriesFromSums, ('S', c, [s], 1.0, 0.0, True)),\n"
        "  (data.createBeamSeconds, ('log',)),\n"
        "  (data.frame, ([s], [], [c], ['mean'])), (data.frame, ([s], [], [c], ['mean'], [])),\n"
        "  (data.frame, ([g], [], [c], ['mean'])),\n"
        "  (data.selectionGroupList, ()), (data.selectionGroupList, (7,)), (data.selectionGroupNames, ()),\n"
        "  (data.selectionGroupNames, (7,)), (data.createSelectionGroup, ('H', data.Sample)),\n"
        "  (data.spline, ('G', 'C')), (data.spline, (t, t, t, 'LinearFit')),\n"
        "  (data.csaps, (t, t, t, t)), (data.compileDownhole, (g, c)), (data.laserData, ()),\n"
        "  (data.importLog, ('/no/such/log.csv',)),\n"
        "  (data.exportFavorite, (0,)), (data.exportFavorite, ('name',)),\n"
        "]\n"
        "for f, args in shorter:\n"
        "    e = err(f, *args)\n"
        "    assert e is None or 'incompatible function arguments' not in e, (f.__name__, e)\n"));
}
