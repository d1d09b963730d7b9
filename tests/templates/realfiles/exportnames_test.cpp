// The Export step's "groups" and "channels" on the five real exports: names the session does not
// have are named, an export of nothing but such names fails and writes nothing, one that names others
// too holds those and ends with warnings. The CSV written is read back by pandas.
#include "ptrunner.h"

#include "plugins/pluginmanager.h"
#include "sessionmanager.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString sourcePath(const QString& relative)
{
    return QDir::cleanPath(ostreltest::sourceDir() + QLatin1Char('/') + relative);
}

QString exports()
{
    return sourcePath(QStringLiteral("../shared/testdata/outside/agilent/csv-2015"));
}

// The day's import and spots (tests/templates/data/agilent-csv2015.tpl), then its CSV export with
// the groups and channels given, into `csv`.
QString writeTemplate(const QString& path, const QString& csv, const QString& groups, const QString& channels)
{
    QFile day(sourcePath(QStringLiteral("tests/templates/data/agilent-csv2015.tpl")));
    EXPECT_TRUE(day.open(QIODevice::ReadOnly));
    const QJsonArray steps = QJsonDocument::fromJson(day.readAll()).object().value("Actions").toArray();
    QJsonObject import = steps.at(0).toObject();
    QJsonObject settings = import.value("Settings").toObject();
    settings["Path"] = exports();
    import["Settings"] = settings;
    QJsonObject exported;
    for (const QJsonValue& s : steps)
        if (s.toObject().value("Name").toString() == QLatin1String("Export csv")) exported = s.toObject();
    settings = exported.value("Settings").toObject();
    settings["exportpath"] = csv;
    settings["groups"] = groups;
    settings["channels"] = channels;
    exported["Settings"] = settings;
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QJsonDocument(QJsonObject{{"Actions", QJsonArray{import, steps.at(1), exported}}}).toJson());
    return path;
}

// The selections (first column, rows with a start time) and the mean columns of the CSV's table.
QJsonObject readCsv(const QString& path)
{
    QProcess python;
    python.start("/usr/bin/python3",
                 {"-c",
                  "import io, json, sys, pandas\n"
                  "text = open(sys.argv[1], encoding='utf-8').read()\n"
                  "t = pandas.read_csv(io.StringIO(text.split('\\n\\n')[0]), header=0, dtype=str, keep_default_na=False)\n"
                  "rows = [r.iloc[0] for _, r in t.iterrows() if r['Start time']]\n"
                  "print(json.dumps({'selections': rows, 'means': [c for c in t.columns if c.endswith('_mean')]}))\n",
                  path});
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        ADD_FAILURE() << python.readAllStandardError().toStdString();
        return QJsonObject();
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

class ExportNames : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { Plugins().findPlugins(); }
    void SetUp() override
    {
        if (!QDir(exports()).exists()) GTEST_SKIP() << "no outside test data at " << exports().toStdString();
        QSettings().setValue("agilentDateFormat", "MMM dd yyyy hh mm ss");
        QSettings().setValue("firstAgilentLoad", true);
    }
};

TEST_F(ExportNames, NamesTheSessionDoesNotHaveAreNamedAndAnExportOfNoneFails)
{
    struct Case
    {
        const char* what;
        const char* groups;
        const char* channels;
        bool written;
        QStringList said; // in the failure, else in the warnings
        QStringList means;
    };
    const QList<Case> cases{
        {"names that exist", "Spots", "Mg24", true, {}, {"Mg24_mean"}},
        {"categories", "Samples", "Inputs", true, {}, {}},
        {"some names missing", "Spots;Nope", "Mg24;Zz99", true,
         {"The step \"Export csv\" ended with warnings: The export holds what was found: the session has no selection "
          "group \"Nope\" (named in \"groups\"); the session has no channel \"Zz99\" (named in \"channels\")."},
         {"Mg24_mean"}},
        {"no group exists", "Nope;Nada", "", false,
         {"The step \"Export csv\" failed: Nothing to export: the session has no selection groups \"Nope\", \"Nada\" "
          "(named in \"groups\")."},
         {}},
        {"no channel exists", "", "Zz99", false,
         {"Nothing to export: the session has no channel \"Zz99\" (named in \"channels\")."}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
        QTemporaryDir dir;
        const QString csv = dir.filePath("results.csv");
        QString error;
        QStringList warnings;
        const bool ok = ptrunner::runTemplateFile(
            writeTemplate(dir.filePath("export.tpl"), csv, QString::fromUtf8(c.groups), QString::fromUtf8(c.channels)), {},
            &error, &warnings);
        EXPECT_EQ(ok, c.written) << error.toStdString();
        EXPECT_EQ(QFileInfo::exists(csv), c.written);
        const QString said = ok ? warnings.filter(QStringLiteral("Export csv")).join('\n') : error;
        if (c.said.isEmpty()) {
            EXPECT_TRUE(said.isEmpty()) << said.toStdString();
        }
        for (const QString& part : c.said)
            EXPECT_TRUE(said.contains(part)) << said.toStdString() << "\n  lacks: " << part.toStdString();
        if (!c.written) continue;
        // The spots the day's criteria find, each a selection of the group "Spots".
        const QJsonObject table = readCsv(csv);
        const QJsonArray selections = table.value("selections").toArray();
        EXPECT_FALSE(selections.isEmpty());
        for (const QJsonValue& s : selections) EXPECT_TRUE(s.toString().startsWith("Spots_")) << s.toString().toStdString();
        if (!c.means.isEmpty()) {
            EXPECT_EQ(table.value("means").toVariant().toStringList(), c.means);
        }
    }
}

} // namespace
