// Which plug-in libraries a run loads. The program is run as a child process with the plug-in
// manager's diagnostics on ("Making an instance of", "Loading the library", "Trying to load:"), over
// every plug-in the program ships and the records the build writes of them (plugin-libraries.json in
// the plug-in folder): a home no scan has seen lists every plug-in without probing or loading one, a
// run makes only the plug-ins its steps ask for, and a library whose file is not the one its record
// describes is probed, loaded and filed from what it says itself. In this process, the listings the
// manager makes from the records are compared with those of every library loaded by hand.
#include "guitest.h"
#include "testenv.h"

#include "importer/abstractimporter.h"
#include "plugins/plugininterface.h"
#include "plugins/pluginmanager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPluginLoader>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The plug-in manager's diagnostics on standard error, every other category as it is.
QProcessEnvironment diagnosing(const QString& home)
{
    QProcessEnvironment env = guitest::privateEnvironment(home);
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("ostrel.plugins.debug=true"));
    return env;
}

// The quoted names that follow `what` in the diagnostics ("Making an instance of \"X\""), once each.
QSet<QString> named(const QByteArray& err, const QString& what)
{
    QSet<QString> names;
    const QRegularExpression line(QRegularExpression::escape(what) + QStringLiteral(" \"([^\"]+)\""));
    auto it = line.globalMatch(QString::fromUtf8(err));
    while (it.hasNext())
        names.insert(it.next().captured(1));
    return names;
}

QStringList sorted(const QSet<QString>& set)
{
    QStringList list(set.cbegin(), set.cend());
    list.sort();
    return list;
}

// The file names of the shipped plug-in libraries.
QStringList shippedLibraries()
{
    return QDir(PluginManager::pluginFolder()).entryList({QStringLiteral("*.so")}, QDir::Files, QDir::Name);
}

// A copy with the original's modification time, as a tree copied whole keeps it.
bool copyKeepingTime(const QString& from, const QString& to)
{
    if (!QFile::copy(from, to))
        return false;
    QFile copy(to);
    return copy.open(QIODevice::ReadWrite) &&
           copy.setFileTime(QFileInfo(from).lastModified(), QFileDevice::FileModificationTime);
}

const QString kSchemeNames = QStringLiteral("print(sorted(data.dataReductionSchemeNames()))");

} // namespace

// The program from a new home: every plug-in is listed (the schemes through Python here), from the
// records the build wrote, and no library is probed or loaded for a script that uses none. (Every
// start from a new home probed all 54 libraries in child processes and then loaded each of them.)
TEST(PluginLoads, ANewHomeListsThePlugInsWithoutProbingOrLoadingOne)
{
    ASSERT_TRUE(QFileInfo::exists(PluginManager::pluginFolder() + QStringLiteral("/plugin-libraries.json")))
        << "the build writes the records of the shipped plug-ins";
    QTemporaryDir work;
    const guitest::ProgramRun run =
        guitest::runProgram({QStringLiteral("--python"), kSchemeNames}, diagnosing(work.filePath(QStringLiteral("home"))));
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The schemes the shipped libraries declare (src/drs/*).
    EXPECT_EQ(run.out.trimmed(), QByteArray("['Baseline Subtract', 'Hf Isotopes', 'Kronvia UComPbine', 'Trace Elements', "
                                            "'Trace Elements Next', 'U-Pb Geochronology']"));
    EXPECT_TRUE(run.err.contains("Every library is known from an earlier scan")) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains("Probing the libraries"));
    EXPECT_FALSE(run.err.contains("Trying to load:"));
    EXPECT_FALSE(run.err.contains("Loading the library")) << run.err.toStdString();
    EXPECT_TRUE(named(run.err, QStringLiteral("Making an instance of")).isEmpty());
}

// The listings the manager makes from the records (every plug-in with its kind and record, the kind
// maps, the import file pattern) are those of every shipped library loaded here by hand, each asked
// for its description, its base class and, for an importer, an instance's file endings; the manager
// loads none of them for it.
TEST(PluginLoads, TheListingsFromTheRecordsAreThoseOfEveryLibraryLoaded)
{
    PluginManager manager;
    manager.findPlugins();
    EXPECT_TRUE(manager.probedInLastScan().isEmpty()) << manager.probedInLastScan().join(' ').toStdString();
    const QString pattern = manager.getListOfImportFileTypes();
    EXPECT_TRUE(manager.loadedLibraries().isEmpty()) << manager.loadedLibraries().join(' ').toStdString();

    const QSet<QString> hosts{QStringLiteral("PythonImporter"), QStringLiteral("PythonDRS"), QStringLiteral("PythonQAQC"),
                              QStringLiteral("PythonUI")};
    const char* const bases[] = {"AbstractImporter", "AbstractExporter", "DataReductionScheme", "QAQCModule", "UIPlugin"};
    QMap<QString, OstrelPlugin::PluginMetaData> expected;
    QMap<QString, OstrelPlugin::PluginMetaData> expectedImporters;
    QSet<QString> expectedPatterns;
    for (const QString& file : shippedLibraries()) {
        SCOPED_TRACE(file.toStdString());
        const QString path = PluginManager::pluginFolder() + QLatin1Char('/') + file;
        QPluginLoader loader(path);
        auto* plugin = qobject_cast<OstrelPlugin::PluginInterface*>(loader.instance());
        ASSERT_TRUE(plugin) << loader.errorString().toStdString();
        OstrelPlugin::PluginMetaData md = plugin->metaData();
        if (loader.instance()->inherits(bases[int(md.type)]))
            md.valid = true;
        md.libraryPath = path;
        if (md.type == OstrelPlugin::Importer && !hosts.contains(md.name)) {
            std::unique_ptr<QObject> instance(plugin->create());
            auto* importer = qobject_cast<AbstractImporter*>(instance.get());
            ASSERT_TRUE(importer);
            for (const QString& ending : importer->acceptedFileExtensions().split(QLatin1Char(';'), Qt::SkipEmptyParts))
                if (ending != QLatin1String(".pxp"))
                    expectedPatterns.insert(QLatin1Char('*') + ending);
            expectedImporters.insert(md.name, md);
        }
        if (!hosts.contains(md.name))
            expected.insert(md.name, md);
    }
    const auto texts = [](const QMap<QString, OstrelPlugin::PluginMetaData>& records) {
        QStringList out;
        for (const OstrelPlugin::PluginMetaData& md : records)
            out << QStringList{QString::number(int(md.type)), md.name, md.description, md.version, md.authors, md.contact,
                               md.references, md.libraryPath, QString::number(md.valid), QString::number(md.disabled)}
                       .join(QLatin1Char('|'));
        return out;
    };
    EXPECT_EQ(manager.names(), expected.keys());
    EXPECT_EQ(texts(manager.allMetaData()), texts(expected));
    EXPECT_EQ(texts(manager.importerMetaData()), texts(expectedImporters));
    QStringList patterns = pattern.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    patterns.removeDuplicates();
    patterns.sort();
    EXPECT_EQ(patterns, sorted(expectedPatterns));
    for (const auto& [kind, listed] : {std::make_pair(OstrelPlugin::Exporter, manager.exporterMetaData()),
                                       std::make_pair(OstrelPlugin::DRS, manager.drsMetaData()),
                                       std::make_pair(OstrelPlugin::QAQC, manager.qaqcMetaData()),
                                       std::make_pair(OstrelPlugin::UI, manager.uiMetaData())}) {
        QStringList names;
        for (const OstrelPlugin::PluginMetaData& md : expected)
            if (md.type == kind)
                names << md.name;
        EXPECT_EQ(listed.keys(), names) << int(kind);
    }
}

// The day's template on the five real exports makes only the plug-ins its steps ask for: the
// importer that reads the files, the scheme, the QA/QC module, the two exporters, the session
// exporter and the database tool, and (for the session file, which keeps the state of every UI
// plug-in) the UI plug-ins; no other importer, scheme, module or exporter, and each library loaded
// is one of a plug-in made. Without the session step only the database tool of the UI plug-ins is
// made. (Every run loaded all 54 libraries.)
TEST(PluginLoads, TheDaysTemplateMakesOnlyThePlugInsItsStepsAskFor)
{
    const QString day = guitest::outsideData() + QStringLiteral("/agilent/csv-2015");
    if (!QFileInfo(day).isDir())
        GTEST_SKIP() << "no instrument exports at " << day.toStdString();
    QFile source(ostreltest::sourceDir() + QStringLiteral("/tests/templates/data/agilent-csv2015.tpl"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QJsonObject dayTemplate = QJsonDocument::fromJson(source.readAll()).object();
    const QStringList steps{QStringLiteral("AgilentImporter"), QStringLiteral("ExcelExporter"),
                            QStringLiteral("Ostrel Database"), QStringLiteral("Secondary Check"),
                            QStringLiteral("TextExporter"), QStringLiteral("Trace Elements Next")};
    struct Case
    {
        const char* what;
        bool session;
        QStringList made;
    };
    // The session step saves the states of the UI plug-ins made so far (the database step's): it
    // loads no other UI plug-in's library to ask for a state nobody touched.
    QStringList withSession = steps + QStringList{QStringLiteral("HDFSessionExporter")};
    withSession.sort();
    const Case cases[] = {{"the whole day", true, withSession}, {"without the session step", false, steps}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir work;
        const QString out = work.filePath(QStringLiteral("out"));
        QJsonObject root = dayTemplate;
        QJsonArray actions;
        for (const QJsonValue& step : dayTemplate.value(QStringLiteral("Actions")).toArray())
            if (c.session || step.toObject().value(QStringLiteral("Name")).toString() != QLatin1String("Session"))
                actions.append(step);
        root.insert(QStringLiteral("Actions"), actions);
        const QString tpl = work.filePath(QStringLiteral("day.tpl"));
        ASSERT_TRUE(guitest::writeFile(tpl, QJsonDocument(root).toJson()));
        QString overrides = QStringLiteral("Import/Path=%1;Export/exportpath=%2/results.xlsx;Export csv/exportpath=%2/results.csv;"
                                           "Secondary Check/ExportPath=%2/qaqc.html;Log/SaveFilePath=%2/log;"
                                           "Database/dbpath=%2/results.sqlite")
                                .arg(day, out);
        if (c.session)
            overrides += QStringLiteral(";Session/Path=%1/session.ov4").arg(out);
        const guitest::ProgramRun run =
            guitest::runProgram({tpl, QStringLiteral("--template"), overrides, QStringLiteral("--settings"), guitest::agilentSettings()},
                                diagnosing(work.filePath(QStringLiteral("home"))), 120000);
        ASSERT_TRUE(run.finished);
        ASSERT_EQ(run.exitCode, 0) << run.err.right(3000).toStdString();
        EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral("/results.csv")));
        const QSet<QString> made = named(run.err, QStringLiteral("Making an instance of"));
        EXPECT_EQ(sorted(made), c.made);
        // Each library loaded is loaded for a plug-in that was made, and once.
        const QRegularExpression loading(QStringLiteral("Loading the library \"([^\"]+)\" for \"([^\"]+)\""));
        QStringList libraries;
        QSet<QString> loadedFor;
        for (auto it = loading.globalMatch(QString::fromUtf8(run.err)); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            libraries << m.captured(1);
            loadedFor.insert(m.captured(2));
        }
        EXPECT_EQ(loadedFor, made);
        const int count = libraries.size();
        libraries.removeDuplicates();
        EXPECT_EQ(libraries.size(), count) << libraries.join(' ').toStdString();
        EXPECT_EQ(libraries.size(), made.size());
        EXPECT_FALSE(run.err.contains("Trying to load:"));
    }
}

// A library whose file is not the one its record describes is probed and loaded as at a first scan,
// and filed from what it says itself: in a copy of the program beside copies of three scheme
// libraries (their times kept, as a tree copied whole keeps them) and the build's records, one
// library replaced by another scheme's file is listed as that scheme, one touched as itself. The next
// start knows both from its own records and loads neither.
TEST(PluginLoads, ALibraryItsRecordNoLongerDescribesIsProbedLoadedAndChecked)
{
    QTemporaryDir work;
    const QString bin = work.filePath(QStringLiteral("bin"));
    const QString plugins = bin + QStringLiteral("/plugins");
    ASSERT_TRUE(QDir().mkpath(plugins));
    const QString program = bin + QStringLiteral("/ostrel4");
    ASSERT_TRUE(QFile::copy(QStringLiteral(OSTREL4_PROGRAM), program));
    ASSERT_TRUE(QFile::setPermissions(program, QFile::permissions(QStringLiteral(OSTREL4_PROGRAM))));
    const QString shipped = PluginManager::pluginFolder();
    for (const char* name : {"drs_baseline_only.so", "drs_hf_ratios.so", "drs_trace_next.so", "plugin-libraries.json"})
        ASSERT_TRUE(copyKeepingTime(shipped + QLatin1Char('/') + QLatin1String(name), plugins + QLatin1Char('/') + QLatin1String(name)));
    // The Hf scheme's file where the baseline scheme's record expects its own.
    ASSERT_TRUE(QFile::remove(plugins + QStringLiteral("/drs_baseline_only.so")));
    ASSERT_TRUE(copyKeepingTime(shipped + QStringLiteral("/drs_hf_ratios.so"), plugins + QStringLiteral("/drs_baseline_only.so")));
    {
        QFile touched(plugins + QStringLiteral("/drs_trace_next.so"));
        ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
        ASSERT_TRUE(touched.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    }
    const QString home = work.filePath(QStringLiteral("home"));
    const auto runCopy = [&] {
        guitest::ProgramRun run;
        QProcess process;
        process.setProcessEnvironment(diagnosing(home));
        process.start(program, {QStringLiteral("--python"), kSchemeNames});
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
            return run;
        }
        run.finished = true;
        run.exitCode = process.exitCode();
        run.out = process.readAllStandardOutput();
        run.err = process.readAllStandardError();
        return run;
    };
    const guitest::ProgramRun first = runCopy();
    ASSERT_TRUE(first.finished);
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    EXPECT_EQ(first.out.trimmed(), QByteArray("['Hf Isotopes', 'Trace Elements Next']"));
    // Probed in child processes, during the start or by the scan itself.
    EXPECT_TRUE(QString::fromUtf8(first.err).contains(
        QRegularExpression(QStringLiteral("(Probing the libraries|The libraries were probed during the start) 2\\b"))))
        << first.err.toStdString();
    EXPECT_EQ(sorted(named(first.err, QStringLiteral("Trying to load:"))),
              (QStringList{"drs_baseline_only.so", "drs_trace_next.so"}));
    EXPECT_EQ(sorted(named(first.err, QStringLiteral("Known from an earlier scan:"))), QStringList{"drs_hf_ratios.so"});

    const guitest::ProgramRun next = runCopy();
    ASSERT_EQ(next.exitCode, 0) << next.err.toStdString();
    EXPECT_EQ(next.out.trimmed(), first.out.trimmed());
    EXPECT_TRUE(next.err.contains("Every library is known from an earlier scan")) << next.err.toStdString();
    EXPECT_FALSE(next.err.contains("Trying to load:"));
}
