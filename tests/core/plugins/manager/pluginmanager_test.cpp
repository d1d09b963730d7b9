#include "exporter/abstractexporter.h"
#include "importer/abstractimporter.h"
#include "log/log.h"
#include "plugins/plugininterface.h"
#include "plugins/pluginmanager.h"
#include "plugins/uiplugin.h"
#include "qaqc/qaqcmodule.h"
#include "testenv.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMetaEnum>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using OstrelPlugin::PluginMetaData;

namespace {

// The test plug-in folder holds eleven libraries built by the test tree and one broken file.
const int kLibraryFiles = 12;

// Collects the plug-in manager's diagnostics while it lives.
class DebugCapture
{
public:
    DebugCapture()
    {
        s_lines.clear();
        QLoggingCategory::setFilterRules(QStringLiteral("ostrel.plugins.debug=true"));
        m_previous = qInstallMessageHandler(&DebugCapture::handler);
    }
    ~DebugCapture()
    {
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
    }
    static bool contains(const QString& a, const QString& b)
    {
        for (const QString& line : s_lines)
            if (line.contains(a) && line.contains(b)) return true;
        return false;
    }

private:
    static void handler(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        s_lines.append(message);
    }
    static QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};
QStringList DebugCapture::s_lines;

class PluginManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { QSettings().remove(QStringLiteral("Plugins")); }
    void TearDown() override
    {
        qDeleteAll(m_manager.uiPluginInstances());
        QSettings().remove(QStringLiteral("Plugins"));
        ostreltest::processEvents();
    }

    PluginManager m_manager;
};

} // namespace

TEST(PluginMetaDataTest, DefaultRecordIsValidEnabledAndCarriesTheSpareFlag)
{
    const PluginMetaData md;
    EXPECT_TRUE(md.valid);
    EXPECT_FALSE(md.disabled);
    EXPECT_TRUE(md.spareFlag);
    EXPECT_TRUE(md.name.isEmpty());
    EXPECT_TRUE(md.libraryPath.isEmpty());
}

TEST(PluginMetaDataTest, KindsAreAMetaEnumWithTheirKeyNames)
{
    const QMetaEnum types = QMetaEnum::fromType<OstrelPlugin::Type>();
    ASSERT_EQ(types.keyCount(), 5);
    const char* keys[] = {"Importer", "Exporter", "DRS", "QAQC", "UI"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_STREQ(types.key(i), keys[i]);
        EXPECT_EQ(types.value(i), i);
    }
}

TEST(PluginMetaDataTest, TravelsInAVariantUnderItsRegisteredName)
{
    PluginManager manager; // registers the type
    EXPECT_NE(QMetaType::type("OstrelPlugin::PluginMetaData"), int(QMetaType::UnknownType));
    PluginMetaData md(OstrelPlugin::QAQC, QStringLiteral("X"), {}, {}, {}, {}, {}, {}, {}, false, true,
                      false);
    const PluginMetaData back = QVariant::fromValue(md).value<PluginMetaData>();
    EXPECT_EQ(back.type, OstrelPlugin::QAQC);
    EXPECT_EQ(back.name, QStringLiteral("X"));
    EXPECT_FALSE(back.valid);
    EXPECT_TRUE(back.disabled);
    EXPECT_FALSE(back.spareFlag);
}

TEST_F(PluginManagerTest, PluginFolderIsBesideTheFolderAboveTests)
{
    // The test program runs from testplugins/tests; its plug-ins are in testplugins/plugins.
    const QFileInfo folder(PluginManager::pluginFolder());
    EXPECT_EQ(folder.fileName(), QStringLiteral("plugins"));
    EXPECT_EQ(QFileInfo(folder.path()).fileName(), QStringLiteral("testplugins"));
}

TEST_F(PluginManagerTest, ScanReportsProgressOncePerLibraryFile)
{
    QSignalSpy progress(&m_manager, &PluginManager::progress);
    QSignalSpy changed(&m_manager, &PluginManager::pluginsChanged);
    m_manager.findPlugins();
    // (i+1)*100/12 for the twelve files, cut to whole percent by hand.
    const int expected[kLibraryFiles] = {8, 16, 25, 33, 41, 50, 58, 66, 75, 83, 91, 100};
    ASSERT_EQ(progress.count(), kLibraryFiles);
    for (int i = 0; i < kLibraryFiles; ++i)
        EXPECT_EQ(progress.at(i).at(0).toInt(), expected[i]);
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(PluginManagerTest, ScanFilesEachPluginByTheKindItDeclares)
{
    QSettings().setValue(QStringLiteral("Plugins/TestDisabledExporter/disabled"), true);
    m_manager.findPlugins();

    // Of the script hosts only the exporter host is listed.
    EXPECT_EQ(m_manager.names(), (QStringList{"PythonExporter", "TestCapsImporter", "TestDeclaredScheme",
                                              "TestDisabledExporter", "TestQAQCModule", "TestScheme",
                                              "TestTableExporter", "TestTextImporter", "TestTool"}));
    EXPECT_EQ(m_manager.importerMetaData().keys(), (QStringList{"TestCapsImporter", "TestTextImporter"}));
    // The disabled exporter is listed among all plug-ins only.
    EXPECT_EQ(m_manager.exporterMetaData().keys(), QStringList{"TestTableExporter"});
    EXPECT_TRUE(m_manager.allMetaData().value("TestDisabledExporter").disabled);
    // A library named like an importer that declares a scheme is filed with the schemes.
    EXPECT_EQ(m_manager.drsMetaData().keys(), (QStringList{"TestDeclaredScheme", "TestScheme"}));
    EXPECT_EQ(m_manager.qaqcMetaData().keys(), QStringList{"TestQAQCModule"});
    EXPECT_EQ(m_manager.uiMetaData().keys(), QStringList{"TestTool"});

    const PluginMetaData text = m_manager.metaData("TestTextImporter");
    EXPECT_EQ(text.type, OstrelPlugin::Importer);
    EXPECT_EQ(text.version, QStringLiteral("1.0"));
    EXPECT_EQ(text.contact, QStringLiteral("test@example.org"));
    EXPECT_TRUE(QFileInfo(text.libraryPath).isAbsolute());
    EXPECT_EQ(QFileInfo(text.libraryPath).fileName(), QStringLiteral("importer_testtext.so"));
    EXPECT_TRUE(text.scriptPath.isEmpty());
    EXPECT_EQ(QFileInfo(m_manager.metaData("TestCapsImporter").libraryPath).fileName(),
              QStringLiteral("IMPORTER_TestCaps.so"));
    // Without the scheme base class in its ancestry the declared validity stays.
    EXPECT_FALSE(m_manager.metaData("TestDeclaredScheme").valid);
    EXPECT_TRUE(m_manager.metaData("TestQAQCModule").valid);
}

TEST_F(PluginManagerTest, BadLibrariesAreReportedAndSkipped)
{
    DebugCapture capture;
    m_manager.findPlugins();
    EXPECT_TRUE(DebugCapture::contains("Could not load the following plugin at QPluginLoader instance call: ",
                                       "importer_testbroken.so"));
    EXPECT_TRUE(DebugCapture::contains("Could not load the following plugin at PluginInterface cast: ",
                                       "qaqc_testwrongiid.so"));
    for (const PluginMetaData& md : m_manager.allMetaData())
        EXPECT_FALSE(md.libraryPath.contains("broken") || md.libraryPath.contains("wrongiid"))
            << md.name.toStdString();
}

TEST_F(PluginManagerTest, ScanLeavesALogEntryNamingTheFolder)
{
    const unsigned long before = OvLog().messageCount();
    m_manager.findPlugins();
    ASSERT_GT(OvLog().messageCount(), before);
    const QString message = OvLog().entryAt(before)->message();
    EXPECT_EQ(message, QStringLiteral("Looking for plugins in: ") + PluginManager::pluginFolder());
}

struct KindCase
{
    QStringList enabled;
    QStringList expectedNames;
};

void PrintTo(const KindCase& c, std::ostream* os)
{
    *os << "kinds \"" << c.enabled.join(',').toStdString() << '"';
}

class PluginKindTest : public PluginManagerTest, public ::testing::WithParamInterface<KindCase>
{
};

TEST_P(PluginKindTest, OnlyLibrariesOfEnabledKindsAreLoaded)
{
    m_manager.enablePluginTypes(GetParam().enabled);
    QSignalSpy progress(&m_manager, &PluginManager::progress);
    QSignalSpy changed(&m_manager, &PluginManager::pluginsChanged);
    m_manager.findPlugins();
    EXPECT_EQ(m_manager.names(), GetParam().expectedNames);
    // Every file counts towards the progress, loaded or not.
    EXPECT_EQ(progress.count(), kLibraryFiles);
    EXPECT_EQ(changed.count(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    KindsByFileName, PluginKindTest,
    ::testing::Values(
        // The importer prefix in any case; the library declaring a scheme comes in with the importers.
        KindCase{{"importer"}, {"TestCapsImporter", "TestDeclaredScheme", "TestTextImporter"}},
        KindCase{{"IMPORTER", "Drs"},
                 {"TestCapsImporter", "TestDeclaredScheme", "TestScheme", "TestTextImporter"}},
        // Any name without one of the four prefixes is a UI library.
        KindCase{{"ui"}, {"TestTool"}},
        KindCase{{"exporter", "qaqc"},
                 {"PythonExporter", "TestDisabledExporter", "TestQAQCModule", "TestTableExporter"}},
        KindCase{{}, {}}),
    [](const ::testing::TestParamInfo<KindCase>& info) {
        const QString name = info.param.enabled.join('_');
        return name.isEmpty() ? std::string("none") : name.toStdString();
    });

TEST_F(PluginManagerTest, ScriptHostsAreNeverOfferedAsPluginsOfTheirKind)
{
    m_manager.findPlugins();
    EXPECT_FALSE(m_manager.allMetaData().contains("PythonImporter"));
    EXPECT_FALSE(m_manager.importerMetaData().contains("PythonImporter"));
    EXPECT_TRUE(m_manager.allMetaData().contains("PythonExporter"));
    EXPECT_FALSE(m_manager.exporterMetaData().contains("PythonExporter"));

    QSettings().setValue(QStringLiteral("Plugins/PythonExporter/disabled"), true);
    m_manager.findPlugins();
    EXPECT_TRUE(m_manager.allMetaData().value("PythonExporter").disabled);
    EXPECT_FALSE(m_manager.exporterMetaData().contains("PythonExporter"));
}

TEST_F(PluginManagerTest, ScanFilesTheScriptsOfEachHostFromItsFolder)
{
    QTemporaryDir scripts;
    QFile script(scripts.filePath("scripted.py"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#/ Type: Importer\n#/ Name: ScriptedImporter\n");
    script.close();
    QSettings().setValue(QStringLiteral("Paths/ImportersPath"), scripts.path());
    m_manager.findPlugins();
    QSettings().remove(QStringLiteral("Paths"));
    const auto md = m_manager.importerMetaData().value("ScriptedImporter");
    EXPECT_EQ(md.scriptPath, scripts.filePath("scripted.py"));
    EXPECT_FALSE(md.libraryPath.isEmpty()) << "served by the importer host";
}

TEST_F(PluginManagerTest, AQAQCModuleFromItsLibraryKeepsSettingsStatusAndFigure)
{
    m_manager.findPlugins();
    std::unique_ptr<QAQCModule> module(m_manager.createQAQCModule("TestQAQCModule"));
    ASSERT_TRUE(module);
    module->setSetting("Group", "G_NIST610");
    EXPECT_EQ(module->settings().value("Group").toString(), QStringLiteral("G_NIST610"));
    EXPECT_EQ(module->status(), QAQCModule::NotRun);
    module->run();
    EXPECT_EQ(module->status(), QAQCModule::Success);
    EXPECT_TRUE(module->html().startsWith("<h1>Test</h1><img src=\"data:image/png;base64,"));
    EXPECT_TRUE(module->html().endsWith("\"/>"));
    ASSERT_EQ(module->figures().size(), 1);
    EXPECT_EQ(module->figures().first().size(), QSize(2, 2));
}

TEST_F(PluginManagerTest, InstancesAreMadeByName)
{
    m_manager.findPlugins();
    std::unique_ptr<QObject> object(m_manager.createInstance("TestTextImporter"));
    ASSERT_TRUE(object);
    EXPECT_TRUE(qobject_cast<AbstractImporter*>(object.get()));
    // Compiled plug-ins get none of the properties of scripted ones.
    EXPECT_FALSE(object->property("pythonPath").isValid());
    EXPECT_FALSE(object->property("DRSName").isValid());

    std::unique_ptr<AbstractImporter> importer(m_manager.createImporter("TestCapsImporter"));
    ASSERT_TRUE(importer);
    EXPECT_EQ(importer->acceptedFileExtensions(), QStringLiteral(".csv"));
    std::unique_ptr<AbstractExporter> exporter(m_manager.createExporter("TestTableExporter"));
    EXPECT_TRUE(exporter);
    std::unique_ptr<QAQCModule> module(m_manager.createQAQCModule("TestQAQCModule"));
    ASSERT_TRUE(module);
    EXPECT_EQ(module->name(), QStringLiteral("TestQAQCModule"));
    std::unique_ptr<QObject> scheme(m_manager.createInstance("TestScheme"));
    EXPECT_TRUE(scheme);
    // A plug-in of another kind is no importer.
    EXPECT_EQ(m_manager.createImporter("TestTableExporter"), nullptr);
}

TEST_F(PluginManagerTest, InstanceKeepsItsOwnRecordWhenTheManagerCompletesItsCopy)
{
    m_manager.findPlugins();
    std::unique_ptr<QObject> object(m_manager.createInstance("TestTextImporter"));
    auto* plugin = qobject_cast<OstrelPlugin::PluginInterface*>(object.get());
    ASSERT_TRUE(plugin);
    EXPECT_TRUE(plugin->metaData().libraryPath.isEmpty());
    EXPECT_FALSE(m_manager.metaData("TestTextImporter").libraryPath.isEmpty());
}

TEST_F(PluginManagerTest, UnknownNameThrowsTheLookupError)
{
    m_manager.findPlugins();
    try {
        m_manager.createInstance("NoSuchPlugin");
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Couldn't find a plugin by name: NoSuchPlugin");
    }
    EXPECT_THROW(m_manager.sessionImporter(), std::runtime_error);
    EXPECT_THROW(m_manager.sessionExporter(), std::runtime_error);
    EXPECT_THROW(m_manager.createUIPlugin("NoSuchPlugin"), std::runtime_error);
}

TEST_F(PluginManagerTest, UnknownMetaDataNameGivesADefaultRecordAndAddsNothing)
{
    m_manager.findPlugins();
    const int count = m_manager.allMetaData().size();
    const PluginMetaData md = m_manager.metaData("NoSuchPlugin");
    EXPECT_TRUE(md.name.isEmpty());
    EXPECT_TRUE(md.valid);
    EXPECT_EQ(m_manager.allMetaData().size(), count);
}

TEST_F(PluginManagerTest, ImportPatternsOfASingleImporter)
{
    QSettings().setValue(QStringLiteral("Plugins/TestCapsImporter/disabled"), true);
    m_manager.findPlugins();
    EXPECT_EQ(m_manager.getListOfImportFileTypes(), QStringLiteral("*.xl *.REP *.csv"));
}

TEST_F(PluginManagerTest, ImportPatternsOfTwoImportersHoldEveryExtension)
{
    m_manager.findPlugins();
    // ".csv" and ".xl;.REP;.csv": the order follows a hash set, and "*.csv" comes twice when the
    // joined text is taken first.
    QStringList patterns = m_manager.getListOfImportFileTypes().split(' ');
    patterns.removeDuplicates();
    patterns.sort();
    EXPECT_EQ(patterns, (QStringList{"*.REP", "*.csv", "*.xl"}));
}

TEST_F(PluginManagerTest, NoImporterGivesNoPatterns)
{
    m_manager.enablePluginTypes({"exporter"});
    m_manager.findPlugins();
    EXPECT_EQ(m_manager.getListOfImportFileTypes(), QString());
}

TEST_F(PluginManagerTest, DisablingChangesTheRecordAndSettingNowAndTheKindMapAtTheNextScan)
{
    m_manager.findPlugins();
    QSignalSpy changed(&m_manager, &PluginManager::pluginsChanged);
    m_manager.setEnabled("TestTableExporter", false);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(m_manager.allMetaData().value("TestTableExporter").disabled);
    EXPECT_TRUE(QSettings().value("Plugins/TestTableExporter/disabled").toBool());
    EXPECT_TRUE(m_manager.exporterMetaData().contains("TestTableExporter"));

    m_manager.findPlugins();
    EXPECT_FALSE(m_manager.exporterMetaData().contains("TestTableExporter"));
    EXPECT_TRUE(m_manager.allMetaData().value("TestTableExporter").disabled);

    m_manager.setEnabled("TestTableExporter", true);
    m_manager.findPlugins();
    EXPECT_TRUE(m_manager.exporterMetaData().contains("TestTableExporter"));
}

TEST_F(PluginManagerTest, RepeatedScansKeepTheSameRecords)
{
    m_manager.findPlugins();
    const QStringList first = m_manager.names();
    m_manager.findPlugins();
    EXPECT_EQ(m_manager.names(), first);
}

TEST_F(PluginManagerTest, ScanMakesOneLiveInstancePerUIPlugin)
{
    m_manager.findPlugins();
    const QMap<QString, UIPlugin*> instances = m_manager.uiPluginInstances();
    ASSERT_EQ(instances.keys(), QStringList{"TestTool"});
    const PluginMetaData md = instances.value("TestTool")->property("metadata").value<PluginMetaData>();
    EXPECT_EQ(md.name, QStringLiteral("TestTool"));
    EXPECT_EQ(md.type, OstrelPlugin::UI);
}

TEST_F(PluginManagerTest, ReinitialisingReplacesTheInstancesAndDeletesTheOldOnesLater)
{
    m_manager.findPlugins();
    QPointer<UIPlugin> first = m_manager.uiPluginInstances().value("TestTool");
    m_manager.initializeUIPlugins();
    QPointer<UIPlugin> second = m_manager.uiPluginInstances().value("TestTool");
    ASSERT_TRUE(second);
    EXPECT_NE(first.data(), second.data());
    EXPECT_TRUE(first); // deletion waits for the event loop
    ostreltest::processEvents();
    EXPECT_FALSE(first);
    EXPECT_TRUE(second);
    EXPECT_EQ(m_manager.uiPluginInstances().size(), 1);
}

TEST_F(PluginManagerTest, ARescanDeletesTheLiveInstancesAtOnce)
{
    m_manager.findPlugins();
    QPointer<UIPlugin> first = m_manager.uiPluginInstances().value("TestTool");
    m_manager.findPlugins();
    EXPECT_FALSE(first);
}

TEST_F(PluginManagerTest, UIPluginAddsItsElementsAndRemovesThem)
{
    m_manager.findPlugins();
    UIPlugin* tool = m_manager.uiPluginInstances().value("TestTool");
    ASSERT_TRUE(tool);
    const UIElements elements = tool->createUIElements();
    EXPECT_EQ(elements.menuPath, QStringList{"Tools"});
    EXPECT_TRUE(elements.hasAction());
    EXPECT_TRUE(elements.hasWidget());
    EXPECT_FALSE(elements.hasDock());
    QPointer<QAction> action(elements.action);
    QPointer<QWidget> widget(elements.widget);
    EXPECT_EQ(tool->installedObjects().size(), 2);
    tool->uninstallUIHooks();
    EXPECT_FALSE(action);
    EXPECT_FALSE(widget);
    EXPECT_TRUE(tool->installedObjects().isEmpty());
}

TEST(PluginsAccessorTest, IsOneInstance)
{
    EXPECT_EQ(&Plugins(), &Plugins());
}
