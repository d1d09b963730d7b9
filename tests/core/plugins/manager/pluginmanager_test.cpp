#include "exporter/abstractexporter.h"
#include "importer/abstractimporter.h"
#include "log/log.h"
#include "plugins/libraryprobe.h"
#include "plugins/libraryscancache.h"
#include "plugins/plugininterface.h"
#include "plugins/pluginmanager.h"
#include "plugins/uiplugin.h"
#include "qaqc/qaqcmodule.h"
#include "testenv.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMetaEnum>
#include <QPointer>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <thread>

using OstrelPlugin::PluginMetaData;

namespace {

// The test plug-in folder holds seventeen libraries built by the test tree (six of them fail on purpose
// while they load or make an instance) and one broken file.
const int kLibraryFiles = 18;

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

// What earlier scans learnt is kept in the user's cache folder; each test starts without it.
void forgetEarlierScans()
{
    QFile::remove(OstrelPlugin::LibraryScanCache::defaultPath());
}

class PluginManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QSettings().remove(QStringLiteral("Plugins"));
        forgetEarlierScans();
    }
    void TearDown() override
    {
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

// The kinds' numbers are stored, their key names are written in script headers: a script that names
// a kind by its key is read as that kind, and a name that is no key is refused.
TEST(PluginMetaDataTest, KindsAreAMetaEnumWithTheirKeyNames)
{
    const QMetaEnum types = QMetaEnum::fromType<OstrelPlugin::Type>();
    ASSERT_EQ(types.keyCount(), 5);
    const std::pair<const char*, OstrelPlugin::Type> kinds[] = {{"Importer", OstrelPlugin::Type(0)},
                                                                {"Exporter", OstrelPlugin::Type(1)},
                                                                {"DRS", OstrelPlugin::Type(2)},
                                                                {"QAQC", OstrelPlugin::Type(3)},
                                                                {"UI", OstrelPlugin::Type(4)}};
    QTemporaryDir dir;
    PluginManager manager;
    for (const auto& [key, type] : kinds) {
        SCOPED_TRACE(key);
        const QString path = dir.filePath(QStringLiteral("%1.py").arg(QLatin1String(key)));
        QFile script(path);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QByteArray("#/ Type: ") + key + "\n#/ Name: Scripted" + key + "\n");
        script.close();
        EXPECT_EQ(manager.parsePyPluginType(path), type);
    }
    QFile unknown(dir.filePath("unknown.py"));
    ASSERT_TRUE(unknown.open(QIODevice::WriteOnly));
    unknown.write("#/ Type: Gadget\n");
    unknown.close();
    EXPECT_THROW(manager.parsePyPluginType(unknown.fileName()), std::runtime_error);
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
    // (i+1)*100/18 for the eighteen files, cut to whole percent by hand.
    const int expected[kLibraryFiles] = {5, 11, 16, 22, 27, 33, 38, 44, 50, 55, 61, 66, 72, 77, 83, 88, 94, 100};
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
    // Of the libraries that fail on purpose only the one whose factory throws loads.
    EXPECT_EQ(m_manager.names(), (QStringList{"PythonExporter", "TestCapsImporter", "TestDeclaredScheme",
                                              "TestDisabledExporter", "TestQAQCModule", "TestScheme",
                                              "TestTableExporter", "TestTextImporter", "TestThrowingFactory",
                                              "TestTool"}));
    EXPECT_EQ(m_manager.importerMetaData().keys(),
              (QStringList{"TestCapsImporter", "TestTextImporter", "TestThrowingFactory"}));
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

namespace {

// The warnings of the session log, from the entry `from` on.
QStringList warningsSince(unsigned long from)
{
    QStringList list;
    for (unsigned long i = from; i < OvLog().messageCount(); ++i)
        if (OvLog().entryAt(i)->type() == LogEntry::Warning)
            list << OvLog().entryAt(i)->message();
    return list;
}

} // namespace

// A library that cannot be loaded, or that fails while it loads (a missing function symbol, a
// throwing root object or static initialiser), is refused: the scan goes on, the session log has one
// warning naming the file and the reason, and nothing claims that a library that never loaded could
// not be unloaded. (The missing symbol ended the program with a symbol lookup error, the exceptions
// in std::terminate; with default settings nothing reached the log.)
TEST_F(PluginManagerTest, RefusedLibrariesGetOneWarningEachAndTheScanGoesOn)
{
    DebugCapture capture;
    const unsigned long before = OvLog().messageCount();
    m_manager.findPlugins();
    const QStringList warnings = warningsSince(before);
    const std::pair<const char*, const char*> refused[] = {
        {"importer_testbroken.so", ""},
        {"qaqc_testwrongiid.so", "not a plug-in of this program"},
        {"importer_testmissingsymbolroot.so", "ostrel_test_function_that_no_library_defines"},
        {"importer_testmissingsymbolfactory.so", "ostrel_test_function_that_no_library_defines"},
        {"importer_testthrowingroot.so", "the constructor of a test plug-in threw"},
        {"importer_testthrowingstatic.so", "static initialiser"},
        {"drs_testthrowingstatic.so", "static initialiser"},
    };
    for (const auto& [file, reason] : refused) {
        SCOPED_TRACE(file);
        const QStringList mine = warnings.filter(QLatin1String(file));
        ASSERT_EQ(mine.size(), 1) << warnings.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(mine.first().contains(QLatin1String(reason))) << mine.first().toStdString();
        EXPECT_FALSE(DebugCapture::contains(QLatin1String(file), "was loaded, but could not be unloaded"));
    }
    EXPECT_EQ(warnings.size(), int(std::size(refused)));
    // The rest are filed as ever.
    EXPECT_TRUE(m_manager.importerMetaData().contains("TestTextImporter"));
    EXPECT_TRUE(m_manager.drsMetaData().contains("TestScheme"));
    for (const PluginMetaData& md : m_manager.allMetaData())
        EXPECT_FALSE(md.libraryPath.contains("missingsymbol") || md.libraryPath.contains("throwingroot") ||
                     md.libraryPath.contains("throwingstatic"))
            << md.name.toStdString();
}

// A factory that throws makes no instance: null and one warning, as for any instance that cannot be
// made (the exception escaped from createInstance).
TEST_F(PluginManagerTest, AThrowingFactoryGivesNoInstanceAndOneWarning)
{
    m_manager.findPlugins();
    const unsigned long before = OvLog().messageCount();
    AbstractImporter* importer = nullptr;
    EXPECT_NO_THROW(importer = m_manager.createImporter("TestThrowingFactory"));
    EXPECT_EQ(importer, nullptr);
    const QStringList warnings = warningsSince(before);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings.first().contains("TestThrowingFactory"));
    EXPECT_TRUE(warnings.first().contains("the factory of a test plug-in threw"));
    // Asking every importer for its extensions meets the same factory and goes on.
    EXPECT_FALSE(m_manager.getListOfImportFileTypes().isEmpty());
}

// The child that loads the libraries first tells, for each one, whether the parent may load it
// without resolving every symbol at once: the order mixes refusals of the dynamic linker (the child
// goes on), libraries that end the child (a new one goes on) and clean ones before, between and
// after them, in one child's lane.
TEST(LibraryProbe, EachLibraryIsRefusedWithItsReasonOrLoadedCleanly)
{
    struct Case
    {
        const char* file;
        const char* reason; // nullptr: loaded cleanly
        bool notLoadable;   // the dynamic linker refused it
    };
    const Case cases[] = {
        {"importer_testmissingsymbolroot.so", "undefined symbol: ostrel_test_function_that_no_library_defines", true},
        {"importer_testtext.so", nullptr, false},
        {"importer_testmissingsymbolfactory.so", "undefined symbol: ostrel_test_function_that_no_library_defines",
         true},
        {"importer_testthrowingstatic.so", "static initialiser", false},
        {"drs_testscheme.so", nullptr, false},
        {"importer_testbroken.so", "importer_testbroken.so", true},
        // Not a plug-in of this program, but a library that loads: that is for the caller to find.
        {"qaqc_testwrongiid.so", nullptr, false},
    };
    QStringList paths;
    for (const Case& c : cases)
        paths << PluginManager::pluginFolder() + QLatin1Char('/') + QLatin1String(c.file);
    const OstrelPlugin::LibraryProbe probe = OstrelPlugin::probeLibraryLoads(paths);
    for (int i = 0; i < paths.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(QFileInfo::exists(paths.at(i)));
        EXPECT_EQ(probe.loadedCleanly.contains(paths.at(i)), c.reason == nullptr);
        EXPECT_EQ(probe.refused.contains(paths.at(i)), c.reason != nullptr);
        EXPECT_EQ(probe.notLoadable.contains(paths.at(i)), c.notLoadable);
        if (c.reason) {
            EXPECT_TRUE(probe.refused.value(paths.at(i)).contains(QLatin1String(c.reason)))
                << probe.refused.value(paths.at(i)).toStdString();
        }
    }
    EXPECT_EQ(probe.refused.size(), 4);
    EXPECT_EQ(probe.loadedCleanly.size(), 3);
}

// A probe started early answers only for the libraries it probed, as they were: a list in another
// order or with a library more or less, a file replaced since it started, a second take and a take
// with none started all get nothing, and the caller probes itself.
TEST(LibraryProbe, AnEarlyProbeAnswersOnlyForTheLibrariesItProbed)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString clean = folder.filePath(QStringLiteral("importer_testtext.so"));
    const QString throwing = folder.filePath(QStringLiteral("importer_testthrowingstatic.so"));
    const QString missing = folder.filePath(QStringLiteral("importer_testmissingsymbolroot.so"));
    for (const QString& path : {clean, throwing, missing})
        ASSERT_TRUE(QFile::copy(PluginManager::pluginFolder() + QLatin1Char('/') + QFileInfo(path).fileName(), path));
    const QStringList probed{clean, throwing, missing};

    enum class Change { None, Order, OneLess, OneMore, FileReplaced, TakenTwice, NoneStarted };
    struct Case
    {
        const char* name;
        Change change;
        bool answered;
    };
    const Case cases[] = {
        {"same libraries", Change::None, true},
        {"another order", Change::Order, false},
        {"one library less", Change::OneLess, false},
        {"one library more", Change::OneMore, false},
        {"a file replaced since", Change::FileReplaced, false},
        {"taken a second time", Change::TakenTwice, false},
        {"none started", Change::NoneStarted, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OstrelPlugin::dropEarlyProbe();
        if (c.change != Change::NoneStarted) {
            ASSERT_TRUE(OstrelPlugin::startEarlyProbe(probed));
        }
        QStringList asked = probed;
        switch (c.change) {
        case Change::Order:
            asked = QStringList{throwing, clean, missing};
            break;
        case Change::OneLess:
            asked.removeLast();
            break;
        case Change::OneMore:
            asked << PluginManager::pluginFolder() + QStringLiteral("/drs_testscheme.so");
            break;
        case Change::FileReplaced: {
            // A new file of the same name: an hour older than the one probed.
            QFile file(clean);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
            break;
        }
        case Change::TakenTwice:
            ASSERT_TRUE(OstrelPlugin::takeEarlyProbe(asked).has_value());
            break;
        default:
            break;
        }
        const std::optional<OstrelPlugin::LibraryProbe> early = OstrelPlugin::takeEarlyProbe(asked);
        ASSERT_EQ(early.has_value(), c.answered);
        if (!early)
            continue;
        EXPECT_EQ(early->loadedCleanly, QSet<QString>{clean});
        EXPECT_EQ(early->notLoadable, QSet<QString>{missing});
        EXPECT_EQ(QSet<QString>(early->refused.keyBegin(), early->refused.keyEnd()), (QSet<QString>{throwing, missing}));
        EXPECT_TRUE(early->refused.value(throwing).contains(QLatin1String("static initialiser")));
    }
}

// The scan takes the early probe's answer when that probed exactly the libraries the scan loads, and
// probes itself when the enabled kinds changed the list; the libraries it refuses are the same.
TEST_F(PluginManagerTest, ScanUsesAnEarlyProbeOfItsOwnLibrariesOnly)
{
    QStringList all;
    for (const QFileInfo& file : QDir(PluginManager::pluginFolder()).entryInfoList({QStringLiteral("*.so")}, QDir::Files))
        all << file.absoluteFilePath();
    const QStringList importers = all.filter(QRegularExpression(QStringLiteral("/importer[^/]*$"),
                                                                QRegularExpression::CaseInsensitiveOption));
    ASSERT_FALSE(importers.isEmpty());
    ASSERT_LT(importers.size(), all.size());
    struct Case
    {
        const char* name;
        QStringList probed;
        bool used;
    };
    const Case cases[] = {
        {"the scan's own libraries", all, true},
        {"only the importers", importers, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Libraries known from the scan before are not probed at all.
        forgetEarlierScans();
        DebugCapture capture;
        ASSERT_TRUE(OstrelPlugin::startEarlyProbe(c.probed));
        const unsigned long before = OvLog().messageCount();
        m_manager.findPlugins();
        EXPECT_EQ(DebugCapture::contains("The libraries were probed during the start", ""), c.used);
        EXPECT_EQ(DebugCapture::contains("Probing the libraries", ""), !c.used);
        EXPECT_FALSE(OstrelPlugin::takeEarlyProbe(c.probed).has_value());
        // Seven libraries refused either way, the clean ones filed.
        EXPECT_EQ(warningsSince(before).size(), 7) << warningsSince(before).join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(m_manager.importerMetaData().contains("TestTextImporter"));
        EXPECT_TRUE(m_manager.drsMetaData().contains("TestScheme"));
    }
}

namespace {

// Every field of every record, to compare two scans' results.
QStringList recordTexts(const QMap<QString, PluginMetaData>& records)
{
    QStringList texts;
    for (const PluginMetaData& md : records)
        texts << QStringList{QString::number(int(md.type)), md.name, md.description, md.version, md.authors, md.contact,
                             md.references, md.libraryPath, md.scriptPath, QString::number(md.valid),
                             QString::number(md.disabled), QString::number(md.spareFlag)}
                     .join(QLatin1Char('|'));
    return texts;
}

QByteArray readAllOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

// The next start (a new manager) knows every library from the scan before: it probes none and loads
// none of them, yet files the same records, refuses the same libraries with the same reasons (the
// ones that end the program while they load among them: loading one here would end this test), and
// still makes instances and the UI plug-ins from their libraries.
TEST_F(PluginManagerTest, ALaterScanNeitherProbesNorLoadsTheLibrariesItKnows)
{
    unsigned long before = OvLog().messageCount();
    m_manager.findPlugins();
    EXPECT_EQ(m_manager.probedInLastScan().size(), kLibraryFiles);
    const QStringList firstWarnings = warningsSince(before);
    ASSERT_EQ(firstWarnings.size(), 7);
    ASSERT_TRUE(QFileInfo::exists(OstrelPlugin::LibraryScanCache::defaultPath()));

    DebugCapture capture;
    PluginManager next;
    before = OvLog().messageCount();
    next.findPlugins();
    EXPECT_TRUE(next.probedInLastScan().isEmpty()) << next.probedInLastScan().join(' ').toStdString();
    EXPECT_TRUE(DebugCapture::contains("Every library is known from an earlier scan", ""));
    EXPECT_FALSE(DebugCapture::contains("Trying to load:", ""));
    EXPECT_EQ(warningsSince(before), firstWarnings);
    EXPECT_EQ(recordTexts(next.allMetaData()), recordTexts(m_manager.allMetaData()));
    EXPECT_EQ(recordTexts(next.importerMetaData()), recordTexts(m_manager.importerMetaData()));
    EXPECT_EQ(recordTexts(next.drsMetaData()), recordTexts(m_manager.drsMetaData()));
    EXPECT_EQ(recordTexts(next.qaqcMetaData()), recordTexts(m_manager.qaqcMetaData()));
    EXPECT_EQ(recordTexts(next.uiMetaData()), recordTexts(m_manager.uiMetaData()));
    EXPECT_EQ(next.uiPluginInstances().keys(), m_manager.uiPluginInstances().keys());
    std::unique_ptr<AbstractImporter> importer(next.createImporter("TestTextImporter"));
    ASSERT_NE(importer, nullptr);
    EXPECT_FALSE(importer->acceptedFileExtensions().isEmpty());
}

namespace {

// The file names of the libraries, sorted.
QStringList fileNames(const QStringList& paths)
{
    QStringList names;
    for (const QString& path : paths)
        names << QFileInfo(path).fileName();
    names.sort();
    return names;
}

} // namespace

// A start that finds what the scan before learnt lists every plug-in, its kind, its record and the
// import file pattern exactly as that scan, which loaded every library, did; yet it loads no library
// until a plug-in of it is made, asked for by name or (the live UI plug-ins) first asked for at all.
// Only the importer whose factory throws (so no file endings were learnt from it) is loaded for the
// pattern, and says so again as it did before.
TEST_F(PluginManagerTest, AStartFromEarlierScansListsAsTheFullScanAndLoadsOnlyWhatIsMade)
{
    m_manager.findPlugins();
    ASSERT_EQ(m_manager.probedInLastScan().size(), kLibraryFiles);
    unsigned long before = OvLog().messageCount();
    const QString pattern = m_manager.getListOfImportFileTypes();
    const QStringList patternWarnings = warningsSince(before);
    ASSERT_EQ(patternWarnings.size(), 1);
    EXPECT_TRUE(patternWarnings.first().contains("TestThrowingFactory"));

    PluginManager next;
    next.findPlugins();
    EXPECT_TRUE(next.probedInLastScan().isEmpty());
    EXPECT_TRUE(next.loadedLibraries().isEmpty()) << next.loadedLibraries().join(' ').toStdString();
    EXPECT_EQ(next.names(), m_manager.names());
    EXPECT_EQ(recordTexts(next.allMetaData()), recordTexts(m_manager.allMetaData()));
    EXPECT_EQ(recordTexts(next.importerMetaData()), recordTexts(m_manager.importerMetaData()));
    EXPECT_EQ(recordTexts(next.exporterMetaData()), recordTexts(m_manager.exporterMetaData()));
    EXPECT_EQ(recordTexts(next.drsMetaData()), recordTexts(m_manager.drsMetaData()));
    EXPECT_EQ(recordTexts(next.qaqcMetaData()), recordTexts(m_manager.qaqcMetaData()));
    EXPECT_EQ(recordTexts(next.uiMetaData()), recordTexts(m_manager.uiMetaData()));

    before = OvLog().messageCount();
    EXPECT_EQ(next.getListOfImportFileTypes(), pattern);
    EXPECT_EQ(warningsSince(before), patternWarnings);
    EXPECT_EQ(fileNames(next.loadedLibraries()), QStringList{"importer_testthrowingfactory.so"});

    // By name: that plug-in's library, and no other.
    std::unique_ptr<AbstractImporter> caps(next.createImporter("TestCapsImporter"));
    ASSERT_TRUE(caps);
    EXPECT_EQ(caps->acceptedFileExtensions(), QStringLiteral(".csv"));
    EXPECT_EQ(fileNames(next.loadedLibraries()), (QStringList{"IMPORTER_TestCaps.so", "importer_testthrowingfactory.so"}));
    // The live UI plug-in: made when asked for by its name, the same object when all are asked for.
    UIPlugin* tool = next.uiPluginInstance("TestTool");
    ASSERT_TRUE(tool);
    EXPECT_EQ(next.uiPluginInstances(), (QMap<QString, UIPlugin*>{{"TestTool", tool}}));
    EXPECT_EQ(fileNames(next.loadedLibraries()),
              (QStringList{"IMPORTER_TestCaps.so", "importer_testthrowingfactory.so", "uitesttool.so"}));
    EXPECT_EQ(next.uiPluginInstance("NoSuchTool"), nullptr);
}

// A live UI plug-in first asked for on another thread (a template step on the pool) belongs to the
// manager's thread like every other, and is the one the manager lists.
TEST_F(PluginManagerTest, AUIPluginFirstAskedForOnAnotherThreadLivesOnTheManagersThread)
{
    m_manager.findPlugins();
    UIPlugin* tool = nullptr;
    std::thread([&] { tool = m_manager.uiPluginInstance("TestTool"); }).join();
    ASSERT_TRUE(tool);
    EXPECT_EQ(tool->thread(), m_manager.thread());
    EXPECT_EQ(m_manager.uiPluginInstances().value("TestTool"), tool);
    EXPECT_EQ(tool->property("metadata").value<PluginMetaData>().name, QStringLiteral("TestTool"));
}

// A Python importer whose script does not compile is left out with one warning at every scan. A
// later scan takes that verdict from what the scan before learnt of the file, without compiling it
// (shown by a script mended in place with its size and time kept: still refused), and compiles it
// anew once the file is another (touched: now offered).
TEST_F(PluginManagerTest, APythonImportersCompileVerdictIsKeptUntilItsFileChanges)
{
    QSettings().setValue(QStringLiteral("PythonEnabled"), true);
    QTemporaryDir scripts;
    const QString path = scripts.filePath(QStringLiteral("broken.py"));
    // The same number of bytes, one compiling and one not.
    const QByteArray broken = "#/ Type: Importer\n#/ Name: Broken\ndef f(:\n    pass\n";
    const QByteArray mended = "#/ Type: Importer\n#/ Name: Broken\ndef f():\n   pass\n";
    ASSERT_EQ(broken.size(), mended.size());
    ASSERT_TRUE(writeAll(path, broken));
    QSettings().setValue(QStringLiteral("Paths/ImportersPath"), scripts.path());
    const auto leftOut = [](const QStringList& warnings) {
        return warnings.filter(QStringLiteral("The Python importer Broken (")).filter(QStringLiteral("does not compile"));
    };

    unsigned long before = OvLog().messageCount();
    m_manager.findPlugins();
    const QStringList first = leftOut(warningsSince(before));
    ASSERT_EQ(first.size(), 1);
    EXPECT_FALSE(m_manager.importerMetaData().contains("Broken"));
    EXPECT_FALSE(m_manager.allMetaData().value("Broken").valid);

    const QDateTime time = QFileInfo(path).lastModified();
    ASSERT_TRUE(writeAll(path, mended));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
    }
    PluginManager next;
    before = OvLog().messageCount();
    next.findPlugins();
    EXPECT_EQ(leftOut(warningsSince(before)), first);
    EXPECT_FALSE(next.importerMetaData().contains("Broken"));

    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(time.addSecs(60), QFileDevice::FileModificationTime));
    }
    PluginManager third;
    before = OvLog().messageCount();
    third.findPlugins();
    QSettings().remove(QStringLiteral("Paths"));
    EXPECT_TRUE(leftOut(warningsSince(before)).isEmpty());
    EXPECT_TRUE(third.importerMetaData().contains("Broken"));
    EXPECT_TRUE(third.allMetaData().value("Broken").valid);
}

// A damaged record of the earlier scans is ignored as a whole, never half trusted: every library is
// probed again (a crashing library described as clean would end this test when loaded unprobed),
// the scan files what it always files, and the record is written anew.
TEST_F(PluginManagerTest, ADamagedRecordOfEarlierScansIsIgnoredAndWrittenAnew)
{
    m_manager.findPlugins();
    const QStringList expected = recordTexts(m_manager.allMetaData());
    const QString path = OstrelPlugin::LibraryScanCache::defaultPath();
    const QByteArray intact = readAllOf(path);
    ASSERT_FALSE(intact.isEmpty());

    // The record of a library that throws while it loads, made to say it loads cleanly.
    const auto calledClean = [](QByteArray text) {
        const int at = text.indexOf("importer_testthrowingstatic.so\"");
        const int verdict = text.indexOf("\"verdict\": \"refused\"", at);
        return at < 0 || verdict < 0 ? QByteArray() : text.replace(verdict, 20, "\"verdict\": \"clean\"");
    };
    struct Case
    {
        const char* name;
        std::function<QByteArray(QByteArray)> damage;
    };
    const Case cases[] = {
        {"empty", [](QByteArray) { return QByteArray(); }},
        {"not JSON", [](QByteArray) { return QByteArray("{ \"format\": 1, \"libraries\": ["); }},
        {"cut short", [](QByteArray text) { return text.left(text.size() / 2); }},
        {"an array", [](QByteArray) { return QByteArray("[]"); }},
        {"a crashing library said to load cleanly", calledClean},
        {"written by another build",
         [](QByteArray text) { return text.replace("\"program\": \"", "\"program\": \"another build; "); }},
        {"a flag of another type", [](QByteArray text) { return text.replace("\"notLoadable\": false", "\"notLoadable\": 0"); }},
        {"an unknown verdict", [](QByteArray text) { return text.replace("\"verdict\": \"clean\"", "\"verdict\": \"fine\""); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray damaged = c.damage(intact);
        ASSERT_NE(damaged, intact);
        ASSERT_TRUE(writeAll(path, damaged));
        OstrelPlugin::LibraryScanCache check;
        EXPECT_FALSE(check.load());

        PluginManager next;
        const unsigned long before = OvLog().messageCount();
        next.findPlugins();
        EXPECT_EQ(next.probedInLastScan().size(), kLibraryFiles);
        EXPECT_EQ(warningsSince(before).size(), 7);
        EXPECT_EQ(recordTexts(next.allMetaData()), expected);
        OstrelPlugin::LibraryScanCache rewritten;
        EXPECT_TRUE(rewritten.load());
    }
}

// The scan probes a library until its verdict is kept, and again once its file is not the one the
// verdict was found for: touched, replaced by another library, or gone.
TEST(LibraryScanCache, ALibraryIsProbedAgainOnceItsFileChanges)
{
    const QStringList names{QStringLiteral("importer_testtext.so"), QStringLiteral("importer_testthrowingstatic.so"),
                            QStringLiteral("drs_testscheme.so")};
    enum class Change { None, Touched, Replaced, Removed };
    struct Case
    {
        const char* name;
        Change change;
        int changed; // the index of the library changed
    };
    const Case cases[] = {
        {"nothing changed", Change::None, -1},
        {"a clean library touched", Change::Touched, 0},
        {"a refused library replaced by another one", Change::Replaced, 1},
        {"a library removed", Change::Removed, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        QStringList libraries;
        for (const QString& name : names) {
            libraries << folder.filePath(name);
            ASSERT_TRUE(QFile::copy(PluginManager::pluginFolder() + QLatin1Char('/') + name, libraries.last()));
        }
        const QString file = folder.filePath(QStringLiteral("cache/plugin-libraries.json"));
        {
            OstrelPlugin::LibraryScanCache cache(file);
            EXPECT_FALSE(cache.load());
            EXPECT_EQ(OstrelPlugin::librariesToProbe(libraries, cache), libraries);
            const OstrelPlugin::LibraryProbe probe = OstrelPlugin::probeLibraryLoads(libraries);
            for (const QString& library : libraries) {
                OstrelPlugin::LibraryScanRecord record;
                if (probe.refused.contains(library)) {
                    record.verdict = OstrelPlugin::LibraryScanRecord::Verdict::Refused;
                    record.reason = probe.refused.value(library);
                } else {
                    record.outcome = OstrelPlugin::LibraryScanRecord::Outcome::Plugin;
                    record.metaData = PluginMetaData(OstrelPlugin::DRS, QFileInfo(library).baseName(), QStringLiteral("d"),
                                                     QStringLiteral("2.1"), QStringLiteral("a"), QStringLiteral("c"),
                                                     QStringLiteral("r"), library, QString(), false, true, false);
                }
                cache.remember(library, record);
            }
            ASSERT_TRUE(cache.save());
        }
        switch (c.change) {
        case Change::Touched: {
            QFile touched(libraries.at(c.changed));
            ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
            ASSERT_TRUE(touched.setFileTime(QDateTime::currentDateTime().addSecs(3600), QFileDevice::FileModificationTime));
            break;
        }
        case Change::Replaced:
            ASSERT_TRUE(QFile::remove(libraries.at(c.changed)));
            ASSERT_TRUE(QFile::copy(PluginManager::pluginFolder() + QStringLiteral("/exporter_testtable.so"),
                                    libraries.at(c.changed)));
            break;
        case Change::Removed:
            ASSERT_TRUE(QFile::remove(libraries.at(c.changed)));
            break;
        case Change::None:
            break;
        }

        OstrelPlugin::LibraryScanCache cache(file);
        ASSERT_TRUE(cache.load());
        const QStringList expected = c.changed < 0 ? QStringList() : QStringList{libraries.at(c.changed)};
        EXPECT_EQ(OstrelPlugin::librariesToProbe(libraries, cache), expected);
        // What is kept of the unchanged ones comes back as it was given.
        if (c.changed != 0) {
            const std::optional<OstrelPlugin::LibraryScanRecord> clean = cache.find(libraries.at(0));
            ASSERT_TRUE(clean.has_value());
            EXPECT_EQ(clean->verdict, OstrelPlugin::LibraryScanRecord::Verdict::Clean);
            EXPECT_EQ(clean->outcome, OstrelPlugin::LibraryScanRecord::Outcome::Plugin);
            EXPECT_EQ(clean->metaData.type, OstrelPlugin::DRS);
            EXPECT_EQ(clean->metaData.name, QStringLiteral("importer_testtext"));
            EXPECT_EQ(clean->metaData.version, QStringLiteral("2.1"));
            EXPECT_FALSE(clean->metaData.valid);
            EXPECT_FALSE(clean->metaData.spareFlag);
            // Place and switch are the scan's to fill in each time.
            EXPECT_TRUE(clean->metaData.libraryPath.isEmpty());
            EXPECT_FALSE(clean->metaData.disabled);
        }
        if (c.changed != 1) {
            const std::optional<OstrelPlugin::LibraryScanRecord> refused = cache.find(libraries.at(1));
            ASSERT_TRUE(refused.has_value());
            EXPECT_EQ(refused->verdict, OstrelPlugin::LibraryScanRecord::Verdict::Refused);
            EXPECT_TRUE(refused->reason.contains(QLatin1String("static initialiser"))) << refused->reason.toStdString();
        }
        // The record of a removed library is dropped with the next save.
        cache.forgetMissingFiles();
        ASSERT_TRUE(cache.save());
        EXPECT_EQ(readAllOf(file).contains(names.at(2).toUtf8()), c.change != Change::Removed);
    }
}

// The records the build writes beside the plug-ins (what a home no scan has seen yet starts from)
// name each library by its file name: they still describe the libraries of the folder moved whole,
// a library whose file is another is probed again, and a library outside the folder is not written.
TEST(LibraryScanCache, ShippedRecordsNameTheLibrariesBesideThem)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString built = root.filePath(QStringLiteral("built"));
    ASSERT_TRUE(QDir().mkpath(built));
    const QStringList names{QStringLiteral("importer_testtext.so"), QStringLiteral("drs_testscheme.so")};
    QStringList libraries;
    for (const QString& name : names) {
        libraries << built + QLatin1Char('/') + name;
        ASSERT_TRUE(QFile::copy(PluginManager::pluginFolder() + QLatin1Char('/') + name, libraries.last()));
    }
    const QString elsewhere = root.filePath(QStringLiteral("exporter_testtable.so"));
    ASSERT_TRUE(QFile::copy(PluginManager::pluginFolder() + QStringLiteral("/exporter_testtable.so"), elsewhere));
    const auto placement = OstrelPlugin::LibraryScanCache::Placement::BesideFile;
    {
        OstrelPlugin::LibraryScanCache shipped(built + QStringLiteral("/plugin-libraries.json"), placement);
        for (const QString& library : libraries + QStringList{elsewhere}) {
            OstrelPlugin::LibraryScanRecord record;
            record.outcome = OstrelPlugin::LibraryScanRecord::Outcome::Plugin;
            record.metaData.type = OstrelPlugin::Importer;
            record.metaData.name = QFileInfo(library).baseName();
            record.extensionsKnown = true;
            record.extensions = QStringLiteral(".xl;.REP;.csv");
            shipped.remember(library, record);
        }
        ASSERT_TRUE(shipped.save());
    }
    const QByteArray text = readAllOf(built + QStringLiteral("/plugin-libraries.json"));
    EXPECT_TRUE(text.contains("\"path\": \"importer_testtext.so\"")) << text.constData();
    EXPECT_FALSE(text.contains(root.path().toUtf8()));
    EXPECT_FALSE(text.contains("exporter_testtable"));

    const QString moved = root.filePath(QStringLiteral("moved"));
    ASSERT_TRUE(QDir().rename(built, moved));
    QStringList movedLibraries;
    for (const QString& name : names)
        movedLibraries << moved + QLatin1Char('/') + name;
    OstrelPlugin::LibraryScanCache none(root.filePath(QStringLiteral("none.json")));
    OstrelPlugin::LibraryScanCache shipped(moved + QStringLiteral("/plugin-libraries.json"), placement);
    ASSERT_TRUE(shipped.load());
    EXPECT_EQ(OstrelPlugin::librariesToProbe(movedLibraries, none, &shipped), QStringList());
    const std::optional<OstrelPlugin::LibraryScanRecord> record = shipped.find(movedLibraries.at(0));
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->metaData.name, QStringLiteral("importer_testtext"));
    EXPECT_TRUE(record->extensionsKnown);
    EXPECT_EQ(record->extensions, QStringLiteral(".xl;.REP;.csv"));

    {
        QFile touched(movedLibraries.at(1));
        ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
        ASSERT_TRUE(touched.setFileTime(QDateTime::currentDateTime().addSecs(3600), QFileDevice::FileModificationTime));
    }
    EXPECT_EQ(OstrelPlugin::librariesToProbe(movedLibraries, none, &shipped), QStringList{movedLibraries.at(1)});
    // Read with absolute paths (as the user's own records are), the file describes nothing.
    OstrelPlugin::LibraryScanCache absolute(moved + QStringLiteral("/plugin-libraries.json"));
    EXPECT_FALSE(absolute.load());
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
        KindCase{{"importer"}, {"TestCapsImporter", "TestDeclaredScheme", "TestTextImporter", "TestThrowingFactory"}},
        KindCase{{"IMPORTER", "Drs"},
                 {"TestCapsImporter", "TestDeclaredScheme", "TestScheme", "TestTextImporter", "TestThrowingFactory"}},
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

TEST_F(PluginManagerTest, InstancesAreNewObjectsThatOutliveRescansAndTheirManager)
{
    m_manager.findPlugins();
    std::unique_ptr<AbstractImporter> first(m_manager.createImporter("TestCapsImporter"));
    std::unique_ptr<AbstractImporter> second(m_manager.createImporter("TestCapsImporter"));
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.get(), second.get());
    m_manager.findPlugins();
    std::unique_ptr<AbstractImporter> third(m_manager.createImporter("TestCapsImporter"));
    ASSERT_TRUE(third);
    EXPECT_NE(third.get(), first.get());
    std::unique_ptr<AbstractImporter> orphan;
    {
        PluginManager other;
        other.findPlugins();
        orphan.reset(other.createImporter("TestCapsImporter"));
        ASSERT_TRUE(orphan);
    }
    // Every instance still runs its library's code, whatever scan or manager made it.
    for (AbstractImporter* importer : {first.get(), second.get(), third.get(), orphan.get()})
        EXPECT_EQ(importer->acceptedFileExtensions(), QStringLiteral(".csv"));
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

// An ending that begins another (".xl" of ".xlsx", ".h5" of ".h5x") is its own pattern whichever text
// comes first: the dialog would otherwise hide the files of one importer.
TEST(ImportPattern, EveryEndingIsAPatternOfItsOwnInEitherOrder)
{
    struct Case
    {
        const char* what;
        QStringList texts;
        QString pattern;
    };
    const Case cases[] = {
        {"one text of three", {".xl;.REP;.csv"}, "*.xl *.REP *.csv"},
        {"a longer ending first", {".xlsx", ".xl;.REP;.csv"}, "*.xlsx *.xl *.REP *.csv"},
        {"a longer ending in a joined text first", {".h5x;.csv", ".h5;.csv"}, "*.h5x *.csv *.h5"},
        {"a shared ending once", {".csv", ".xl;.csv"}, "*.csv *.xl"},
        {"session files and nothing left out", {".pxp", "", ".ov4"}, "*.ov4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PluginManager::importPattern(c.texts), c.pattern);
    }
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

// One manager for the whole process: what a scan through one call of the accessor filed is what a
// call from another thread sees.
TEST(PluginsAccessorTest, IsOneInstance)
{
    Plugins().findPlugins();
    const QStringList names = Plugins().names();
    ASSERT_TRUE(names.contains("TestTextImporter"));
    PluginManager* fromOtherThread = nullptr;
    QStringList namesFromOtherThread;
    std::thread([&] {
        fromOtherThread = &Plugins();
        namesFromOtherThread = fromOtherThread->names();
    }).join();
    EXPECT_EQ(fromOtherThread, &Plugins());
    EXPECT_EQ(namesFromOtherThread, names);
    qDeleteAll(Plugins().uiPluginInstances());
    ostreltest::processEvents();
}
