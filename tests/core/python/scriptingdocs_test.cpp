// What `help()` shows of the scripting object, the channel, selection, group, result, log, scheme, QA/QC,
// and laser-archive classes, and the exception a name that names nothing raises.

#include "pythontestutil.h"

#include "sessionmanager.h"

namespace {

class ScriptingHelp : public PythonTest
{
protected:
    void SetUp() override
    {
        PythonTest::SetUp();
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
    }
};

} // namespace

TEST_F(ScriptingHelp, EveryBoundCallHasADescriptionBesideItsSignature)
{
    // pybind11 writes each signature ("name(self: ...) -> ...", numbered for overloads) into the
    // docstring itself; a description is any other line.
    run(QStringLiteral(
        "import ostrel\n"
        "from ostrel.TimeSeriesDataPyInterface import TimeSeriesDataPyInterface\n"
        "from ostrel.SelectionPyInterface import SelectionPyInterface\n"
        "from ostrel.SelectionGroupPyInterface import SelectionGroupPyInterface\n"
        "from ostrel.SampleMetadataPyInterface import SampleMetadataPyInterface\n"
        "from ostrel.FileMetadataPyInterface import FileMetadataPyInterface\n"
        "from ostrel.DRSPyInterface import DRSPyInterface\n"
        "from ostrel.QAQCPyInterface import QAQCPyInterface\n"
        "from ostrel.QObject import QObject\n"
        "from ostrel.types import Result\n"
        "import ostrel.KLB\n"
        "import re\n"
        "signature = re.compile(r'^(\\d+\\. )?\\w+\\((self\\b|\\*args)')\n"
        "inherited = {'className', 'destroyed', 'dynamicPropertyNames', 'objectName', 'objectNameChanged',\n"
        "             'setObjectName'}\n"
        "bare = []\n"
        "for cls in (type(data), TimeSeriesDataPyInterface, SelectionPyInterface, SelectionGroupPyInterface,\n"
        "            SampleMetadataPyInterface, FileMetadataPyInterface, DRSPyInterface, QAQCPyInterface, QObject,\n"
        "            Result, ostrel.Log, ostrel.System, ostrel.BoundSignal, ostrel.KLB.KLBFile):\n"
        "    for name, member in vars(cls).items():\n"
        "        if name.startswith('_') or name in inherited or not callable(member):\n"
        "            continue\n"
        "        lines = [l.strip() for l in (member.__doc__ or '').splitlines() if l.strip()]\n"
        "        text = [l for l in lines if not signature.match(l) and l != 'Overloaded function.']\n"
        "        if not text:\n"
        "            bare.append(cls.__name__ + '.' + name)\n"
        "assert not bare, bare\n"
        "assert 'the channel of that name' in type(data).timeSeries.__doc__\n"));
}

TEST_F(ScriptingHelp, AnUnknownNameRaisesAKeyErrorNamingIt)
{
    // Each look-up by a name the script gave; the text is the look-up's own, with the name in it.
    run(QStringLiteral(
        "import ostrel\n"
        "cases = [\n"
        "    (lambda: data.timeSeries('Nope'), '[DataManager::timeSeries] no matches for Nope'),\n"
        "    (lambda: data.removeTimeSeries('Gone'), '[DataManager::timeSeries] no matches for Gone'),\n"
        "    (lambda: data.selectionGroup('NoGroup'), \"[DataManager::selectionGroup] requested group 'NoGroup' doesn't exist\"),\n"
        "    (lambda: data.referenceMaterialData('NoRM'),\n"
        "     '[ReferenceMaterialManager::referenceMaterial] NoRM does not exist as a reference material'),\n"
        "    (lambda: data.qaqc('NoModule'), \"Couldn't find a plugin by name: NoModule\"),\n"
        "]\n"
        "for call, text in cases:\n"
        "    try:\n"
        "        call()\n"
        "    except KeyError as e:\n"
        "        assert type(e) is ostrel.NameNotFound, type(e)\n"
        "        # Scripts written for the RuntimeError it was still catch it; its text is not quoted.\n"
        "        assert isinstance(e, RuntimeError)\n"
        "        assert str(e) == text, str(e)\n"
        "    else:\n"
        "        raise AssertionError('no error for ' + text)\n"));
}
