// What `help()` shows of the scripting object, the channel, selection, group, result, log, scheme, QA/QC,
// and laser-archive classes, where scripts find them, and the exception a name that names nothing raises.

#include "pythontestutil.h"

#include "log/log.h"
#include "sessionmanager.h"

#include <QDateTime>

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

TEST_F(ScriptingHelp, EveryBoundCallHasADescriptionAndNamedArguments)
{
    run(QStringLiteral(
        "import ostrel, sys\n"
        "sys.path.insert(0, r'%1/tests/core/python/scripts')\n"
        "from docs_check import classes_without_docstring, undocumented, unnamed\n"
        "from ostrel.types import Result\n"
        "import ostrel.KLB\n"
        "classes = (type(data), ostrel.TimeSeriesDataPyInterface, ostrel.SelectionPyInterface,\n"
        "           ostrel.SelectionGroupPyInterface, ostrel.SampleMetadataPyInterface, ostrel.FileMetadataPyInterface,\n"
        "           ostrel.DRSPyInterface, ostrel.QAQCPyInterface, ostrel.QObject, Result, ostrel.Log, ostrel.System,\n"
        "           ostrel.BoundSignal, ostrel.KLB.KLBFile)\n"
        "assert not undocumented(classes), undocumented(classes)\n"
        "assert not unnamed(classes), unnamed(classes)\n"
        "assert not classes_without_docstring(classes), classes_without_docstring(classes)\n"
        "assert 'the channel of that name' in type(data).timeSeries.__doc__\n")
            .arg(ostreltest::sourceDir()));
}

TEST_F(ScriptingHelp, TheWrapperClassesAreClassesOfTheModuleAsDocumented)
{
    // docs/python.md names them ostrel.TimeSeriesDataPyInterface and so on; scripts that import them
    // from the package of the same name get the same class.
    run(QStringLiteral(
        "import ostrel, importlib\n"
        "names = ['TimeSeriesDataPyInterface', 'SelectionPyInterface', 'SelectionGroupPyInterface',\n"
        "         'SampleMetadataPyInterface', 'FileMetadataPyInterface', 'DRSPyInterface', 'QAQCPyInterface', 'QObject']\n"
        "for name in names:\n"
        "    cls = getattr(ostrel, name)\n"
        "    assert isinstance(cls, type), (name, type(cls))\n"
        "    assert repr(cls) == \"<class 'ostrel.%s'>\" % name, repr(cls)\n"
        "    assert cls.__doc__ and cls.__doc__.strip(), name\n"
        "    assert getattr(importlib.import_module('ostrel.' + name), name) is cls, name\n"
        "    exec('from ostrel.%s import %s as imported' % (name, name))\n"
        "    assert imported is cls, name\n"
        "assert isinstance(data.timeSeriesList(), list)\n"
        "assert issubclass(ostrel.TimeSeriesDataPyInterface, ostrel.QObject)\n"));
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

TEST_F(ScriptingHelp, EveryLevelOfTheLogTakesAnOptionalOrigin)
{
    // docs/python.md: information, warning, error and debug, each with an optional origin. Without one
    // the entry names the script's place; a datetime second, as scripts once gave the time, is the time.
    const std::pair<const char*, LogEntry::LogEntryType> levels[] = {
        {"information", LogEntry::Info}, {"debug", LogEntry::Debug}, {"warning", LogEntry::Warning},
        {"error", LogEntry::Error}};
    struct Case
    {
        const char* call; // %1: the level
        const char* origin; // the entry's origin; "Python (" marks the script's place
        bool givenTime;
    };
    const Case cases[] = {
        {"OvLog.%1('note', 'Calibration script')", "Calibration script", false},
        {"OvLog.%1('note', origin='Calibration script')", "Calibration script", false},
        {"OvLog.%1('note', 'Calibration script', when)", "Calibration script", true},
        {"OvLog.%1('note', time=when, origin='Calibration script')", "Calibration script", true},
        {"OvLog.%1WithOrigin('note', 'Calibration script')", "Calibration script", false},
        {"OvLog.%1('note')", "Python (", false},
        {"OvLog.%1('note', when)", "Python (", true},
        {"OvLog.%1('note', None, when)", "Python (", true},
    };
    run(QStringLiteral("import datetime\nwhen = datetime.datetime(2021, 6, 1, 12, 0, 0, 250000)"));
    for (const auto& [level, type] : levels) {
        for (const Case& c : cases) {
            const QString call = QString::fromLatin1(c.call).arg(QLatin1String(level));
            SCOPED_TRACE(call.toStdString());
            const unsigned long before = OvLog().messageCount();
            run(call);
            ASSERT_EQ(OvLog().messageCount(), before + 1);
            const QSharedPointer<LogEntry> entry = OvLog().entryAt(before);
            EXPECT_EQ(entry->message(), "note");
            EXPECT_EQ(entry->type(), type);
            EXPECT_TRUE(entry->origin().startsWith(QLatin1String(c.origin))) << entry->origin().toStdString();
            if (c.givenTime)
                EXPECT_EQ(entry->time(), QDateTime(QDate(2021, 6, 1), QTime(12, 0, 0, 250)));
            else
                EXPECT_LE(qAbs(entry->time().secsTo(QDateTime::currentDateTime())), 60);
        }
        // Anything else in the origin's place is refused, naming the argument.
        PythonSignals s;
        OvPy().evalString(QStringLiteral("OvLog.%1('note', 5)").arg(QLatin1String(level)), OstrelPyObject(), 257);
        EXPECT_TRUE(OvPy().hasError());
        EXPECT_TRUE(s.errorValues.join(QString()).contains("origin must be a str, not int")) << s.errorValues.join(QString()).toStdString();
        OvPy().clearError();
        // So is a time that is no datetime.
        PythonSignals t;
        OvPy().evalString(QStringLiteral("OvLog.%1('note', None, 'yesterday')").arg(QLatin1String(level)), OstrelPyObject(), 257);
        EXPECT_TRUE(OvPy().hasError());
        ASSERT_FALSE(t.errorTypes.isEmpty());
        EXPECT_EQ(t.errorTypes.first(), QStringLiteral("<class 'TypeError'>"));
        EXPECT_TRUE(t.errorValues.join(QString()).contains("time must be a datetime or None, not str"))
            << t.errorValues.join(QString()).toStdString();
        OvPy().clearError();
    }
}
