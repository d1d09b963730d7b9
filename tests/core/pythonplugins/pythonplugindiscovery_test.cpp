#include "plugins/pluginmanager.h"

#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using OstrelPlugin::Type;

class PythonPluginDiscovery : public ::testing::Test
{
protected:
    QString write(const QString& name, const QStringList& lines)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(lines.join('\n').toUtf8());
        return path;
    }

    void TearDown() override { QSettings().remove("Plugins"); }

    QTemporaryDir m_dir;
    PluginManager m_manager;
};

TEST_F(PythonPluginDiscovery, FolderScanReadsTheHeaderLines)
{
    write("ratio.py", {"#/ Type: DRS", "#/ Name: Ratio scheme", "#/ Description: Ratio: Pb/U", "#/ Authors: A. B.",
                       "#/ References:", "#/ Version: 1.2", "#/ Contact: someone", "import numpy"});
    write("spaced.py", {"# / Type: drs", "# / Name: Spaced"});
    write("otherkind.py", {"#/ Type: Importer", "#/ Name: An importer"});
    write("noname.py", {"#/ Type: DRS"});
    QStringList late;
    for (int i = 0; i < 20; ++i)
        late << "# filler";
    late << "#/ Type: DRS" << "#/ Name: Too late";
    write("late.py", late);
    write("switched.py", {"#/ Name: Before", "#/ Type: DRS", "#/ Version: 1", "#/ Type: QAQC", "#/ Version: 2"});
    write("notpython.txt", {"#/ Type: DRS", "#/ Name: Not a script"});

    m_manager.findPythonPlugins("/host/drs.so", m_dir.path(), OstrelPlugin::DRS);
    const auto all = m_manager.allMetaData();
    EXPECT_EQ(all.keys(), (QStringList{"", "Before", "Ratio scheme", "Spaced"}));

    const auto md = all.value("Ratio scheme");
    EXPECT_EQ(md.type, OstrelPlugin::DRS);
    EXPECT_EQ(md.description, "Pb/U") << "only the piece after the last colon";
    EXPECT_EQ(md.authors, "A. B.");
    EXPECT_EQ(md.version, "1.2");
    EXPECT_EQ(md.contact, "someone");
    EXPECT_EQ(md.references, "") << "a line ending at the colon matches no grammar";
    EXPECT_EQ(md.libraryPath, "/host/drs.so");
    EXPECT_EQ(md.scriptPath, m_dir.filePath("ratio.py"));
    EXPECT_TRUE(md.valid);
    EXPECT_FALSE(all.value("").valid) << "accepted without a name, but not valid";
    EXPECT_EQ(all.value("Before").version, "1") << "reading ends at the type line of another kind";
    EXPECT_TRUE(m_manager.drsMetaData().contains("Spaced"));
}

// Scripts written on Windows (and the shipped templates) end their lines with CRLF, old Mac editors
// with a lone CR: every reader sees the same header lines, values without a line end.
TEST_F(PythonPluginDiscovery, HeadersAreReadWhateverTheLineEnds)
{
    const QStringList lines{"# A scheme", "#/ Type: DRS", "#/ Name: Ends", "#/ Version: 2.1", "#/ Contact: me",
                            "def runDRS():", "    pass", ""};
    const struct
    {
        const char* what;
        const char* end;
    } cases[] = {{"LF", "\n"}, {"CRLF", "\r\n"}, {"CR", "\r"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString path = dir.filePath("ends.py");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(lines.join(QString::fromLatin1(c.end)).toUtf8());
        f.close();

        PluginManager manager;
        manager.findPythonPlugins("/host/drs.so", dir.path(), OstrelPlugin::DRS);
        const auto scanned = manager.drsMetaData().value("Ends");
        EXPECT_EQ(scanned.name, "Ends");
        EXPECT_EQ(scanned.version, "2.1");
        EXPECT_EQ(scanned.contact, "me");

        const auto read = manager.parsePyPluginHeader(path, OstrelPlugin::DRS);
        EXPECT_EQ(read.name, "Ends");
        EXPECT_EQ(read.version, "2.1");
        EXPECT_EQ(manager.parsePyPluginType(path), OstrelPlugin::DRS);
    }
}

TEST_F(PythonPluginDiscovery, DisabledScriptsAreListedButNotOffered)
{
    QSettings().setValue("Plugins/Quiet/disabled", true);
    write("quiet.py", {"#/ Type: QAQC", "#/ Name: Quiet"});
    m_manager.findPythonPlugins("/host/qaqc.so", m_dir.path(), OstrelPlugin::QAQC);
    EXPECT_TRUE(m_manager.allMetaData().value("Quiet").disabled);
    EXPECT_FALSE(m_manager.qaqcMetaData().contains("Quiet"));
}

TEST_F(PythonPluginDiscovery, EmptyFolderSettingScansNothing)
{
    m_manager.findPythonPlugins("/host", QString(), OstrelPlugin::UI);
    EXPECT_TRUE(m_manager.allMetaData().isEmpty());
}

TEST_F(PythonPluginDiscovery, TypeReaderNeedsTheExactKindName)
{
    EXPECT_EQ(m_manager.parsePyPluginType(write("a.py", {"x = 1", "#/ Type: QAQC"})), OstrelPlugin::QAQC);
    const QString lower = write("b.py", {"#/ Type: drs"});
    try {
        m_manager.parsePyPluginType(lower);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(QString(e.what()), "Couldn't parse plugin type from python file " + lower);
    }
    EXPECT_THROW(m_manager.parsePyPluginType(write("c.py", {"print(1)"})), std::runtime_error);
    EXPECT_THROW(m_manager.parsePyPluginType(m_dir.filePath("missing.py")), std::runtime_error);
}

TEST_F(PythonPluginDiscovery, HeaderReaderIgnoresSpacedLinesAndRefusesOtherKinds)
{
    const QString path = write("h.py", {"#/ Type: UI", "# / Name: Spaced", "#/ Name: Tool", "#/ Contact: c"});
    const auto md = m_manager.parsePyPluginHeader(path, OstrelPlugin::UI);
    EXPECT_EQ(md.name, "Tool");
    EXPECT_EQ(md.contact, "") << "the header reader does not read the contact";
    EXPECT_TRUE(md.valid);
    try {
        m_manager.parsePyPluginHeader(path, OstrelPlugin::DRS);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(QString(e.what()), QString("Could not load python plugin %1 as type 2").arg(path));
    }
    EXPECT_EQ(m_manager.parsePyPluginHeader(m_dir.filePath("none.py"), OstrelPlugin::UI).name, "");
}

TEST_F(PythonPluginDiscovery, RegistrationFilesAndAnnounces)
{
    QSignalSpy spy(&m_manager, &PluginManager::pluginsChanged);
    auto md = m_manager.parsePyPluginHeader(write("r.py", {"#/ Type: Importer", "#/ Name: Scripted"}),
                                            OstrelPlugin::Importer);
    m_manager.registerPythonPlugin(md);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(m_manager.importerMetaData().contains("Scripted"));
    EXPECT_TRUE(m_manager.allMetaData().contains("Scripted"));
}
