/*
 * Drives the Python wrappers of QAQC modules, imported files and samples from scripts and compares
 * the outcome with the C++ objects behind them. Each test puts its wrappers under short names into
 * a Python module of its own, runs statements with evalString and reads values back with
 * evalScript or getVariable. Ownership differs: the QAQC wrapper deletes its module, while the
 * file and sample wrappers share their records with the test. The tests delete the wrappers
 * themselves.
 */
#include "pythontestutil.h"

#include "datamanager/importedlaserlogfile.h"
#include "datamanager/importedmsfile.h"
#include "python/pyinterfaces/filemetadatapyinterface.h"
#include "python/pyinterfaces/qaqcpyinterface.h"
#include "python/pyinterfaces/samplemetadatapyinterface.h"
#include "qaqc/qaqcmodule.h"
#include "records/samplemetadata.h"

#include <QPixmap>
#include <QPointer>

namespace {

// A module that records the settings it is given, one message per run and a report with one figure.
class RecordingModule : public QAQCModule
{
public:
    // Names in order of arrival, so that a test can see in which order the keys of a dictionary
    // are applied.
    QStringList settingOrder;
    int reports = 0;
    // Points at a variable of the test, which has to outlive the module because the destructor
    // writes to it.
    bool* destroyedFlag = nullptr;

    ~RecordingModule() override
    {
        if (destroyedFlag)
            *destroyedFlag = true;
    }
    QWidget* settingsWidget() override { return nullptr; }
    QString name() override { return QStringLiteral("RecordingModule"); }
    void setSetting(const QString& name, QVariant value) override
    {
        settingOrder << name;
        // The base call stores the value and rebuilds the report through the virtual updateReport,
        // so the reports counter rises with each setting.
        QAQCModule::setSetting(name, value);
    }
    void updateReport() override
    {
        ++reports;
        clearReport();
        pushHtml(QStringLiteral("<h1>Check</h1>"));
        // Unequal sides, so that swapped width and height would show in the test.
        QPixmap figure(3, 2);
        figure.fill(Qt::red);
        pushFigure(figure);
    }
    void run() override
    {
        QAQCMessage m;
        // Empty arrays are enough, since the test reads back only the channel's name. Selection
        // and group stay unset on purpose to show how the wrapper reports their absence.
        m.channel = QSharedPointer<TimeSeriesData>::create(QStringLiteral("U238"), TimeSeriesData::tsOutput,
                                                           QSharedPointer<OstrelArray>::create(),
                                                           QSharedPointer<OstrelArray>::create());
        m.text = QStringLiteral("too high");
        m.level = WarningMessage;
        m_messages << m;
        QAQCMessage odd;
        odd.text = QStringLiteral("odd level");
        // A value without a level name, to see what the wrapper does with a level it cannot
        // translate.
        odd.level = MessageLevel(7);
        m_messages << odd;
        m_status = SuccessWithWarnings;
        updateReport();
    }
};

} // namespace

TEST_F(PythonTest, QAQCWrapperDrivesItsModule)
{
    // The wrapper takes this pointer over, so module must not be used after the wrapper is deleted
    // below.
    auto* module = new RecordingModule;
    bool destroyed = false;
    module->destroyedFlag = &destroyed;
    auto* wrapper = new QAQCPyInterface(module);
    EXPECT_TRUE(module->isPTAction());
    OstrelPyObject m = OvPy().createUniqueModule();
    m.addObject(QStringLiteral("q"), wrapper);

    EXPECT_EQ(m.evalScript(QStringLiteral("q.status()"), 258).toString(), QStringLiteral("NotRun"));
    EXPECT_TRUE(m.evalScript(QStringLiteral("q.messages()"), 258).toList().isEmpty());
    // The empty dictionary sets nothing. The second one is written b before a but arrives sorted,
    // and c follows by itself, which makes three calls and so three reports.
    OvPy().evalString(QStringLiteral("q.setSettings({})\nq.setSettings({'b': 2, 'a': 1})\nq.setSetting('c', 3)"), m, 257);
    EXPECT_FALSE(OvPy().hasError());
    EXPECT_EQ(module->settingOrder, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    // The base setSetting rebuilds the report once per key.
    EXPECT_EQ(module->reports, 3);
    EXPECT_EQ(m.evalScript(QStringLiteral("q.settings()['b']"), 258).toInt(), 2);

    // The results are stored as variables of the module, so the checks below look at one run and
    // do not call the wrapper again.
    OvPy().evalString(QStringLiteral("q.run()\nmsgs = q.messages()\nfigs = q.figures()"), m, 257);
    EXPECT_FALSE(OvPy().hasError());
    EXPECT_EQ(m.evalScript(QStringLiteral("q.status()"), 258).toString(), QStringLiteral("SuccessWithWarnings"));
    const QVariantList messages = m.getVariable(QStringLiteral("msgs")).toList();
    // Fatal on failure, because first() and last() below need a non-empty list.
    ASSERT_EQ(messages.size(), 2);
    const QVariantMap first = messages.first().toMap();
    EXPECT_EQ(first.value(QStringLiteral("channel")).toString(), QStringLiteral("U238"));
    // An unset selection or group comes as the text None.
    EXPECT_EQ(first.value(QStringLiteral("selection")).toString(), QStringLiteral("None"));
    EXPECT_EQ(first.value(QStringLiteral("group")).toString(), QStringLiteral("None"));
    EXPECT_EQ(first.value(QStringLiteral("level")).toString(), QStringLiteral("Warning"));
    EXPECT_EQ(first.value(QStringLiteral("message")).toString(), QStringLiteral("too high"));
    // The module's run sets no time, so a valid one has to come with the message itself or from
    // its conversion.
    EXPECT_TRUE(first.value(QStringLiteral("time")).toDateTime().isValid());
    // Level 7 has no name; the key is left out instead of carrying a made-up text.
    EXPECT_FALSE(messages.last().toMap().contains(QStringLiteral("level")));
    // Figures arrive as PySide2 pixmaps of the module's figures.
    EXPECT_EQ(m.evalScript(QStringLiteral("type(figs[0]).__name__"), 258).toString(), QStringLiteral("QPixmap"));
    EXPECT_EQ(m.evalScript(QStringLiteral("(figs[0].width(), figs[0].height())"), 258).toList(), (QVariantList{3, 2}));
    // The figure is embedded in the page as base64 text, so the HTML needs no image file beside
    // it.
    EXPECT_TRUE(m.evalScript(QStringLiteral("q.html()"), 258).toString().contains(QStringLiteral("data:image/png;base64,")));

    // Deletes the module as well; its destructor sets the flag through destroyedFlag.
    delete wrapper;
    EXPECT_TRUE(destroyed);
}

// A wrapper around a null module has to answer a call from a script with a Python error that the
// script side can see, not by following the null pointer.
TEST_F(PythonTest, QAQCWrapperWithoutAModuleRefusesToWork)
{
    auto* wrapper = new QAQCPyInterface(nullptr);
    OstrelPyObject m = OvPy().createUniqueModule();
    m.addObject(QStringLiteral("q"), wrapper);
    PythonSignals s;
    OvPy().evalString(QStringLiteral("q.run()"), m, 257);
    ASSERT_EQ(s.errorValues.size(), 1);
    EXPECT_TRUE(s.errorValues.first().contains(QStringLiteral("holds no module")));
    delete wrapper;
}

TEST_F(PythonTest, FileAndSampleWrappers)
{
    auto msFile = QSharedPointer<ImportedMassSpecFile>::create(
        1000.0, 2000.0, QDir(QStringLiteral("data/run1.csv")), QDateTime::currentDateTime(), 10,
        QStringList{QStringLiteral("Pb206"), QStringLiteral("U238")});
    // The same wrapper class serves a laser log. It has no channels to offer, and the script gets
    // an empty list instead of an error.
    auto log = QSharedPointer<ImportedLaserLogFile>::create();
    auto sample = QSharedPointer<OstrelSampleMetaData>::create(QStringLiteral("zircon 1"), 1000.0, 1500.0,
                                                               QDir(QStringLiteral("data")));
    auto* fileWrapper = new FileMetadataPyInterface(msFile);
    auto* logWrapper = new FileMetadataPyInterface(log);
    auto* sampleWrapper = new SampleMetadataPyInterface(sample);
    OstrelPyObject m = OvPy().createUniqueModule();
    m.addObject(QStringLiteral("f"), fileWrapper);
    m.addObject(QStringLiteral("log"), logWrapper);
    m.addObject(QStringLiteral("s"), sampleWrapper);

    EXPECT_EQ(m.evalScript(QStringLiteral("f.channelList()"), 258).toStringList(),
              (QStringList{QStringLiteral("Pb206"), QStringLiteral("U238")}));
    EXPECT_TRUE(m.evalScript(QStringLiteral("log.channelList()"), 258).toStringList().isEmpty());
    // fileName gives the path as the record was created with it, still relative; filePath makes it
    // absolute against the working directory.
    EXPECT_EQ(m.evalScript(QStringLiteral("f.fileName()"), 258).toString(), QStringLiteral("data/run1.csv"));
    EXPECT_EQ(m.evalScript(QStringLiteral("f.filePath()"), 258).toString(),
              QDir(QStringLiteral("data/run1.csv")).absolutePath());
    // The exact comparison works because 1000.0 has no fraction to round on the way through a date
    // and time object.
    EXPECT_EQ(m.evalScript(QStringLiteral("f.startTime().timestamp()"), 258).toDouble(), 1000.0);
    // The handler takes no argument and adds one element per signal, so the length of the list
    // counts the changes.
    OvPy().evalString(QStringLiteral("changes = []\nf.propertyChanged.connect(lambda: changes.append(1))\n"
                                     "f.setProperty('Operator', 'A. N.')"),
                      m, 257);
    // Read from the C++ record first and through the wrapper next, which shows that both look at
    // the same data.
    EXPECT_EQ(msFile->property(QStringLiteral("Operator")).toString(), QStringLiteral("A. N."));
    EXPECT_EQ(m.evalScript(QStringLiteral("f.property('Operator')"), 258).toString(), QStringLiteral("A. N."));
    EXPECT_EQ(m.evalScript(QStringLiteral("len(changes)"), 258).toInt(), 1);
    OvPy().evalString(QStringLiteral("f.removeProperty('Operator')"), m, 257);
    EXPECT_FALSE(msFile->hasProperty(QStringLiteral("Operator")));

    // 2021-06-01 12:00:00.250 UTC, back to the millisecond.
    OvPy().evalString(QStringLiteral("import datetime\n"
                                     "t = datetime.datetime.fromtimestamp(1622548800.25)\n"
                                     "s.setStartTime(t)\ns.setSampleName('zircon 2')"),
                      m, 257);
    EXPECT_FALSE(OvPy().hasError());
    // A quarter of a second is exact in binary and a whole 250 ms, so a dropped fraction would
    // show here and not pass for rounding.
    EXPECT_DOUBLE_EQ(sample->startTimestamp(), 1622548800.25);
    EXPECT_EQ(sample->sampleName(), QStringLiteral("zircon 2"));
    // Python finds a date with a time zone unequal to one without. t has none, so the wrapper has
    // to return a plain local time too.
    EXPECT_TRUE(m.evalScript(QStringLiteral("s.startTime() == t"), 258).toBool());
    delete fileWrapper;
    delete logWrapper;
    delete sampleWrapper;
    // The records live on with their other holders.
    EXPECT_EQ(sample->sampleName(), QStringLiteral("zircon 2"));
}

#ifdef OSTREL_TEST_QAQC_PLUGIN
#include "plugins/plugininterface.h"

#include <QPluginLoader>

TEST_F(PythonTest, QAQCWrapperOnTheTestPlugin)
{
    // The macro holds the plug-in's path as a string literal. The steps below are asserted one
    // after another because each uses the pointer obtained before it.
    QPluginLoader loader(QStringLiteral(OSTREL_TEST_QAQC_PLUGIN));
    QObject* root = loader.instance();
    ASSERT_NE(root, nullptr) << loader.errorString().toStdString();
    auto* factory = qobject_cast<OstrelPlugin::PluginInterface*>(root);
    ASSERT_NE(factory, nullptr);
    auto* module = qobject_cast<QAQCModule*>(factory->create());
    ASSERT_NE(module, nullptr);
    // Turns null when the module is destroyed. It does the work of destroyedFlag, which a class
    // from a plug-in does not have.
    QPointer<QAQCModule> alive = module;
    auto* wrapper = new QAQCPyInterface(module);
    OstrelPyObject m = OvPy().createUniqueModule();
    m.addObject(QStringLiteral("q"), wrapper);
    // Both states are taken within one script, so the status before the run is kept although the
    // run changes it.
    OvPy().evalString(QStringLiteral("before = q.status()\nq.run()\nafter = q.status()\nfigs = q.figures()"), m, 257);
    EXPECT_FALSE(OvPy().hasError());
    EXPECT_EQ(m.getVariable(QStringLiteral("before")).toString(), QStringLiteral("NotRun"));
    EXPECT_EQ(m.getVariable(QStringLiteral("after")).toString(), QStringLiteral("Success"));
    EXPECT_EQ(m.evalScript(QStringLiteral("len(figs)"), 258).toInt(), 1);
    EXPECT_TRUE(m.evalScript(QStringLiteral("q.html()"), 258).toString().startsWith(QStringLiteral("<h1>Test</h1>")));
    delete wrapper;
    EXPECT_TRUE(alive.isNull());
}
#endif
