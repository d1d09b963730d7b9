// What a script changes in the session marks it modified, whatever it changes and however the record
// came into the session, so that New Session, Open and Quit ask before throwing the change away; what
// a script only reads leaves the mark alone.

#include "pythontestutil.h"

#include "sessionmanager.h"

namespace {

// A session with a channel made by a script, one handed over as input data (the road of imports), a
// sample group with a selection, a reference-material group, a file record with its sample, and a
// laser log; then the mark cleared.
class SessionEdits : public PythonTest
{
protected:
    void SetUp() override
    {
        PythonTest::SetUp();
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
        run(QStringLiteral(
            "import datetime\n"
            "import numpy as np\n"
            "d = datetime.datetime\n"
            "t = np.array([1.6e9, 1.6e9 + 1, 1.6e9 + 2, 1.6e9 + 3])\n"
            "made = data.createTimeSeries('Made', data.Output, t, [1.0, 2.0, 3.0, 4.0])\n"
            "assert data.addDataToInput('Cu63', t, [5.0, 6.0, 7.0, 8.0], {}) is True\n"
            "given = data.timeSeries('Cu63')\n"
            "group = data.createSelectionGroup('S', data.Sample)\n"
            "rm = data.createSelectionGroup('RM', data.ReferenceMaterial)\n"
            "sel = data.createSelection(group, d.fromtimestamp(1.6e9), d.fromtimestamp(1.6e9 + 2), 's1')\n"
            "record = data.createImportedFileMetadata(d(2020, 1, 1), d(2020, 1, 2), '/data/a.csv', d(2020, 1, 3), 4, "
            "['Cu63'])\n"
            "sample = data.createFileSampleMetadata('A', d(2020, 1, 1), d(2020, 1, 2), '/data/a.csv')\n"
            "data.createLaserLog('/logs/one.csv', [{'name': 'a', 'startTime': d.fromtimestamp(1.6e9), "
            "'endTime': d.fromtimestamp(1.6e9 + 2)}])\n"));
        ostreltest::processEvents();
        Session().setSessionModified(false);
    }
};

} // namespace

TEST_F(SessionEdits, EveryChangeAScriptMakesMarksTheSessionModified)
{
    struct Case
    {
        const char* what;
        const char* code;
        const char* before = ""; // run before the mark is cleared
    };
    const Case cases[] = {
        // Channels: the one a script made and the one handed over as input data.
        {"values of a made channel", "made.setData(np.array(made.data()) - 100.0)"},
        {"values of an input channel", "given.setData(np.array(given.data()) * 2.0)"},
        {"times of a channel", "given.setTime(np.array(given.time()) + 0.5)"},
        {"name of a channel", "made.name = 'Renamed'"},
        {"property of a channel", "given.setProperty('Units', 'ppm')"},
        {"properties of a channel", "given.setProperties({'Units': 'ppm', 'Mass': 63.0})"},
        {"a channel removed", "data.removeTimeSeries('Made')"},
        {"a channel created", "data.createTimeSeries('New', data.Output, t, [0.0, 0.0, 0.0, 0.0])"},
        // Selections and groups.
        {"a selection created", "data.createSelection(group, d.fromtimestamp(1.6e9 + 1), d.fromtimestamp(1.6e9 + 3), 's2')"},
        {"start of a selection", "sel.startTime = d.fromtimestamp(1.6e9 + 0.5)"},
        {"name of a selection", "sel.name = 'renamed'"},
        {"property of a selection", "sel.setProperty('Comment', 'looked at')"},
        {"a selection removed", "group.removeSelection(sel)"},
        {"property of a group", "rm.setProperty('Internal value', 40.0)"},
        {"property on a group's selections", "group.setPropertyOnSelections('Spot', 3)"},
        {"name of a group", "group.name = 'Samples'"},
        {"a group created", "data.createSelectionGroup('Other', data.Sample)"},
        {"type of a group", "group.type = data.ReferenceMaterial"},
        {"spline type of a group", "rm.splineType = 'Spline_NoSmoothing'"},
        {"a group removed", "data.removeSelectionGroup('RM')"},
        // Results the session file keeps.
        {"an associated result", "data.registerAssociatedResult('Twice', lambda s: 2.0)"},
        {"an associated result removed", "data.removeAssociatedResult('Once')",
         "data.registerAssociatedResult('Once', lambda s: 1.0)"},
        // Records of files, samples and laser logs.
        {"property of a file record", "record.setProperty('Operator', 'me')"},
        {"name of a sample", "sample.setSampleName('B')"},
        {"end of a sample", "sample.setEndTime(d(2020, 1, 3))"},
        {"a file record created", "data.createImportedFileMetadata(d(2021, 1, 1), d(2021, 1, 2), '/data/b.csv', "
                                  "d(2021, 1, 3), 4, ['Cu63'])"},
        {"an array of a laser log", "data.setLaserLogArray('/logs/one.csv', 'laserx', np.ones(len(data.laserData()['/logs/one.csv']['x'].data())))"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        if (*c.before) {
            run(QString::fromLatin1(c.before));
            ostreltest::processEvents();
            Session().setSessionModified(false);
        }
        run(QString::fromLatin1(c.code));
        ostreltest::processEvents();
        EXPECT_TRUE(Session().sessionModified());
    }
}

TEST_F(SessionEdits, WhatAScriptOnlyReadsLeavesTheSessionUnmodified)
{
    run(QStringLiteral(
        "values = given.data(); times = given.time(); props = given.properties()\n"
        "names = data.timeSeriesNames(); groups = data.selectionGroupNames()\n"
        "r = data.result(sel, given); g = data.groupResult(group, given)\n"
        "inside = given.dataForSelection(sel)\n"
        "frame = data.frame([group], ['Name'], [given], ['mean'])\n"
        "stats = group.stats(given, 'None', 'Mean', 'TwoSDabsolute')\n"
        "files = [f.properties() for f in data.importedFiles()]\n"
        "samples = [s.sampleName() for s in data.massSpecSamples()]\n"
        "logs = data.laserData()\n"
        "data.updateResults()\n"));
    ostreltest::processEvents();
    EXPECT_FALSE(Session().sessionModified());
}
