// The trace-element schemes on real instrument exports: five Agilent files (two of glass standards,
// NIST 610, 612 and 614 once each per file, and three of a calcium carbonate) imported with the
// shipped importer, reduced against NIST610 with Ca43 as internal standard. Every concentration is
// compared with an independent numpy reckoning (realdata_reference.py, beside this file), and NIST612
// with its accepted values, as a user would check a run.

#include "tracefixture.h"

#include "importer/abstractimporter.h"
#include "records/samplemetadata.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

using namespace tracetest;

namespace {

// cleanPath folds the "..": a source directory /a/src with "../shared/x" gives /a/shared/x.
QString sourcePath(const QString& relative)
{
    return QDir::cleanPath(ostreltest::sourceDir() + QLatin1Char('/') + relative);
}

// The folder lies beside the source tree, not in it, so it may be absent. SetUpTestSuite and SetUp
// both ask for it, and the tests are skipped without it.
QString exports()
{
    return sourcePath(QStringLiteral("../shared/testdata/outside/agilent/csv-2015"));
}

// The order matters: Window::file is an index into this array, and makeSelections uses the same
// index into the session's list of samples.
const char* const kFiles[] = {"STD-1.csv", "Sample-1.csv", "Sample-2.csv", "Sample-3.csv", "STD-2.csv"};
const QStringList kChannels{"Mg24", "Mg25", "Al27", "Ca43", "Ca44", "Mn55", "Sr88", "Ba137", "Ba138"};

// CaO of the glasses as shipped (wt%), and the carbonate's Ca (CaCO3: 40.04 wt% Ca).
struct Material {
    // The name serves as selection group, as reference material and as the base name of the
    // material's JSON file, so all three must agree.
    const char* name;
    double caO;
};
const Material kGlasses[] = {{"NIST610", 11.4}, {"NIST612", 11.9}, {"NIST614", 11.9}};
constexpr double kCarbonateCa = 40.04;

// One selection to make: `file` indexes kFiles, and `start` and `end` are seconds from the start
// of that file, not absolute times.
struct Window {
    int file;
    const char* group;
    double start;
    double end;
};

// Seconds from the start of each file, read off the count rates: baselines between ablations, the
// glasses inside theirs, the carbonate's ablations in the sample files.
const Window kWindows[] = {
    {0, "Baseline", 3, 22},     {0, "Baseline", 88, 99},    {0, "Baseline", 166, 177},  {0, "Baseline", 226, 246},
    {0, "NIST610", 29, 80},     {0, "NIST612", 107, 157},   {0, "NIST614", 185, 217},
    {1, "Baseline", 3, 15},     {1, "Baseline", 96, 110},   {1, "Baseline", 146, 155},  {1, "Baseline", 190, 199},
    {1, "Baseline", 242, 248},  {1, "Carbonate", 22, 88},   {1, "Carbonate", 117, 138}, {1, "Carbonate", 162, 182},
    {1, "Carbonate", 206, 235},
    {2, "Baseline", 3, 15},     {2, "Baseline", 58, 65},    {2, "Baseline", 105, 115},  {2, "Baseline", 144, 155},
    {2, "Baseline", 184, 193},  {2, "Baseline", 222, 246},  {2, "Carbonate", 22, 51},   {2, "Carbonate", 72, 97},
    {2, "Carbonate", 122, 136}, {2, "Carbonate", 162, 176}, {2, "Carbonate", 200, 215},
    {3, "Baseline", 3, 16},     {3, "Baseline", 68, 86},    {3, "Baseline", 136, 160},  {3, "Baseline", 211, 246},
    {3, "Carbonate", 22, 61},   {3, "Carbonate", 93, 129},  {3, "Carbonate", 167, 204},
    {4, "Baseline", 3, 22},     {4, "Baseline", 88, 99},    {4, "Baseline", 166, 177},  {4, "Baseline", 226, 246},
    {4, "NIST610", 29, 80},     {4, "NIST612", 107, 157},   {4, "NIST614", 185, 217},
};

// Strips the mass number, so Ba137 and Ba138 both give Ba, the key under which the reference
// materials hold their values.
QString elementOfChannel(const QString& name)
{
    return QString(name).remove(QRegularExpression(QStringLiteral("\\d+")));
}

// The number k runs per group over all files, not per file: the first NIST610 is "STD-1 NIST610 1"
// and the one in the last file "STD-2 NIST610 2". Names are therefore unique, which
// expectReference needs to find a selection by its name.
QString selectionName(const Window& w, int k)
{
    return QStringLiteral("%1 %2 %3").arg(QString::fromLatin1(kFiles[w.file]).section('.', 0, 0), w.group).arg(k);
}

// Gives the Ca content for a group and writes its unit to `units`, which must not be null. NIST610
// gives 11.4 as oxide; a group that is no glass gets the carbonate's 40.04 as element, so callers
// leave out the baselines first.
double internalValue(const char* group, QString* units)
{
    for (const Material& m : kGlasses)
        if (qstrcmp(m.name, group) == 0) {
            *units = QStringLiteral("wtpc_oxide");
            return m.caO;
        }
    *units = QStringLiteral("wtpc");
    return kCarbonateCa;
}

} // namespace

// Fixture that sets up the same reduction twice from the tables above: as a session, by importing
// the files and making the selections, and as JSON for a Python script. The script runs once per
// suite and its answer stays in s_reference; the session is made anew by each SetUp. Selections of
// the two sides are matched by name, so both must number them alike.
class RealDataTest : public SchemeTest
{
protected:
    // Python is started only when the exports are there, so a machine without them skips the tests
    // instead of failing on the script.
    static void SetUpTestSuite()
    {
        SchemeTest::SetUpTestSuite();
        if (QDir(exports()).exists()) s_reference = reference();
    }

    void SetUp() override
    {
        // Comes before the check of s_reference, which is empty when the data is absent and would
        // otherwise turn the skip into a failure.
        if (!QDir(exports()).exists()) GTEST_SKIP() << "no outside test data at " << exports().toStdString();
        ASSERT_FALSE(s_reference.isEmpty()) << "the numpy reckoning gave nothing";
        SchemeTest::SetUp();
        QSettings().setValue("Paths/ReferenceMaterialPath", sourcePath("src/resources/ReferenceMaterials"));
        QSettings().setValue("agilentDateFormat", "MMM dd yyyy hh mm ss");
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
        // Plain means everywhere, as the numpy reckoning has them.
        Session().data()->setNormalStatsMethod(TimeSeriesData::smMeanNoOutlierRejection);
        Session().data()->setBaselineStatsMethod(TimeSeriesData::smMeanNoOutlierRejection);
        // The import has to come first: the selections are placed by the start times of the
        // imported samples.
        importAll();
        makeSelections();
    }

    // An ASSERT here leaves only this function, and SetUp goes on to makeSelections, where the
    // check for five samples stops a partial import.
    static void importAll()
    {
        for (const char* file : kFiles) {
            std::unique_ptr<AbstractImporter> importer(Plugins().createImporter("AgilentImporter"));
            ASSERT_TRUE(importer);
            importer->setFileName(exports() + QLatin1Char('/') + QLatin1String(file));
            // Connected before the import starts, so a signal sent early is not missed. The
            // counter is what the wait below polls.
            int finished = 0;
            QObject::connect(importer.get(), &AbstractImporter::finished, [&finished] { ++finished; });
            importer->importDataAsync();
            ASSERT_TRUE(ostreltest::waitFor([&finished] { return finished > 0; }, 20000)) << file;
            ASSERT_FALSE(importer->failed()) << file;
        }
        // Called once after the last file, so the total covers all five.
        Session().data()->calculateTotalBeam();
    }

    void makeSelections()
    {
        DataManager* data = Session().data();
        const auto samples = data->samplesMetaDataList();
        ASSERT_EQ(samples.size(), 5);
        QHash<QString, int> counts;
        for (const Window& w : kWindows) {
            const QString group = QString::fromLatin1(w.group);
            QSharedPointer<SelectionGroup> g;
            // selectionGroup throws for a name it does not know, so the first window of a group
            // creates it and the later ones, also from other files, join it.
            try {
                g = data->selectionGroup(group);
            } catch (const std::runtime_error&) {
                const auto type = group == "Baseline"    ? SelectionGroup::sgBaseline
                                  : group == "Carbonate" ? SelectionGroup::sgSample
                                                         : SelectionGroup::sgReferenceMaterial;
                g = data->createSelectionGroup(group, type);
                g->setSplineType(Interpolator::MeanMean);
            }
            // Turns the window into session time: {1, "Carbonate", 22, 88} runs from 22 s to 88 s
            // after the start of Sample-1.
            const double start = samples.at(w.file)->startTimestamp();
            auto s = QSharedPointer<Selection>::create(g, start + w.start, start + w.end);
            // The counter goes up for each window of a group in table order, exactly as in
            // reference(). Changing it in one place alone would break the match by name.
            s->setName(selectionName(w, ++counts[group]));
            g->addSelection(s);
            if (group != "Baseline") {
                QString units;
                const double value = internalValue(w.group, &units);
                setInternalStandard(s, "Ca43", value, units);
            }
        }
        // Includes Ca43, although it is the internal standard as well.
        for (const QString& name : kChannels) channel(name)->setProperty("External standard", "NIST610");
        ostreltest::processEvents();
    }

    // The numpy reckoning, run once for the whole suite.
    static QJsonObject reference()
    {
        // Everything the script gets comes from the same tables and helpers as the session, so a
        // changed window or value reaches both sides.
        QJsonArray files;
        for (const char* f : kFiles) files.append(exports() + QLatin1Char('/') + QLatin1String(f));
        QJsonArray selections;
        QHash<QString, int> counts;
        for (const Window& w : kWindows) {
            QJsonObject s{{"file", w.file}, {"group", w.group}, {"start", w.start}, {"end", w.end},
                          {"name", selectionName(w, ++counts[w.group])}};
            if (qstrcmp(w.group, "Baseline") != 0) {
                QString units;
                // internalValue fills `units` as it returns the value, so this insert has to stay
                // ahead of the next one.
                s.insert("value", internalValue(w.group, &units));
                s.insert("units", units);
            }
            selections.append(s);
        }
        QJsonObject materials;
        for (const Material& m : kGlasses)
            materials.insert(m.name, sourcePath(QStringLiteral("src/resources/ReferenceMaterials/%1.json").arg(m.name)));
        const QJsonObject input{{"files", files},
                                {"channels", QJsonArray::fromStringList(kChannels)},
                                {"selections", selections},
                                {"baseline_group", "Baseline"},
                                {"external_standard", "NIST610"},
                                {"internal_standard", "Ca43"},
                                {"materials", materials},
                                {"elements_sql", sourcePath("src/resources/elements/elements.sql")}};
        QProcess python;
        python.start("/usr/bin/python3", {sourcePath("tests/drs/trace_next/realdata_reference.py")});
        if (!python.waitForStarted(10000)) return QJsonObject();
        python.write(QJsonDocument(input).toJson());
        // Closing the channel gives the script the end of its input; one that reads to the end
        // would otherwise wait until the timeout.
        python.closeWriteChannel();
        // A timeout or a non-zero exit code is reported with what the script wrote to its error
        // output. The empty object returned then makes SetUp's assertion fail.
        if (!python.waitForFinished(60000) || python.exitCode() != 0) {
            ADD_FAILURE() << python.readAllStandardError().toStdString();
            return QJsonObject();
        }
        return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    }

    // Every value of the numpy reckoning of one reduction against the results of the run.
    static void expectReference(const QString& reduction)
    {
        const QJsonObject expected = s_reference.value(reduction).toObject();
        ASSERT_FALSE(expected.isEmpty()) << reduction.toStdString();
        // Index of all selections by name over all groups, since the script's answer names a
        // selection without its group.
        QHash<QString, QSharedPointer<Selection>> byName;
        for (const auto& g : Session().data()->selectionGroups())
            for (const auto& s : g->selections()) byName.insert(s->name(), s);
        int compared = 0;
        // The outer keys are result channels, the inner ones selection names, with the expected
        // value under each.
        for (auto c = expected.begin(); c != expected.end(); ++c) {
            const QJsonObject values = c.value().toObject();
            for (auto v = values.begin(); v != values.end(); ++v) {
                const double want = v.value().toDouble();
                const double got = resultOf(byName.value(v.key()), c.key()).value();
                // The tolerance is relative: an expected 400 allows a difference of 4e-7, and an
                // expected 0 has to be met exactly.
                EXPECT_NEAR(got, want, std::abs(want) * 1e-9) << reduction.toStdString() << " " << c.key().toStdString()
                                                               << " " << v.key().toStdString();
                ++compared;
            }
        }
        // 9 channels, or 8 without the internal standard itself, over 6 glass and 12 carbonate selections.
        EXPECT_GE(compared, 8 * 18);
    }

    static QList<QSharedPointer<Selection>> groupSelections(const QString& name)
    {
        return Session().data()->selectionGroup(name)->selections();
    }

    // Plain mean over the selections, each with the same weight whatever its length. An empty
    // group gives 0 / 0, which is NaN and fails the comparisons made with it.
    static double groupMean(const QString& group, const QString& channelName)
    {
        double sum = 0;
        const auto list = groupSelections(group);
        for (const auto& s : list) sum += resultOf(s, channelName).value();
        return sum / list.size();
    }

    static QJsonObject s_reference;
};

QJsonObject RealDataTest::s_reference;

TEST_F(RealDataTest, EveryReductionEqualsTheNumpyReckoning)
{
    struct Case {
        const char* scheme;
        const char* reduction;
        QVariantMap settings;
    };
    const Case cases[] = {
        {"Trace Elements Next", "next_ratios", {{"UseRatios", true}}},
        {"Trace Elements Next", "next_noratios", {{"UseRatios", false}}},
        {"Trace Elements Next", "next_sq", {{"Full-Quant", false}}},
        {"Trace Elements", "classic", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reduction);
        DataReductionScheme* s = scheme(c.scheme);
        for (auto it = c.settings.constBegin(); it != c.settings.constEnd(); ++it) s->setSetting(it.key(), it.value());
        // The run is checked before its numbers, so a failed one shows its own error messages and
        // not a long list of differences.
        const RunRecord run = runScheme(s);
        ASSERT_EQ(run.finished, 1);
        ASSERT_TRUE(run.success) << run.errors().join('\n').toStdString();
        expectReference(c.reduction);
    }
}

TEST_F(RealDataTest, TheStandardAgainstItselfAndNIST612AgainstItsAcceptedValues)
{
    for (const bool threaded : {false, true}) {
        SCOPED_TRACE(threaded ? "thread pool" : "calling thread");
        // The test framework has already called SetUp for the first pass. The second needs a fresh
        // session, so that it cannot be judged by results left from the first.
        if (threaded) SetUp();
        QSettings().setValue("Multithreading/DRS", threaded);
        const RunRecord run = runScheme(scheme("Trace Elements Next"));
        ASSERT_EQ(run.finished, 1);
        ASSERT_TRUE(run.success) << run.errors().join('\n').toStdString();
        // No setting was changed here, so this also shows that the scheme's defaults amount to the
        // reduction with ratios.
        expectReference("next_ratios");

        ReferenceMaterial* nist610 = Session().RMs()->referenceMaterial("NIST610");
        ReferenceMaterial* nist612 = Session().RMs()->referenceMaterial("NIST612");
        // The calibration's own selections average to the accepted values, channel by channel.
        for (const QString& name : kChannels) {
            // Taken in ppm because the result channels compared are the "_ppm" ones, whatever unit
            // the material file uses.
            const double accepted = nist610->result(elementOfChannel(name))->valueInUnits(Result::ppm);
            EXPECT_NEAR(groupMean("NIST610", name + "_ppm"), accepted, accepted * 1e-9) << name.toStdString();
        }
        // A check a user would make: NIST612 recovered within 3 % for the elements whose values in both
        // glasses come from one compilation. NIST610's Mg is an in-house value: Mg comes out low.
        for (const char* name : {"Sr88", "Ba137", "Ba138", "Mn55", "Al27"}) {
            const double accepted = nist612->result(elementOfChannel(name))->valueInUnits(Result::ppm);
            const double measured = groupMean("NIST612", QString::fromLatin1(name) + "_ppm");
            EXPECT_NEAR(measured / accepted, 1.0, 0.03) << name << " " << measured << " against " << accepted;
        }
        for (const char* name : {"Mg24", "Mg25"}) {
            const double accepted = nist612->result("Mg")->valueInUnits(Result::ppm);
            const double measured = groupMean("NIST612", QString::fromLatin1(name) + "_ppm");
            // The band leaves out 1.0 on purpose: for Mg a ratio of 0.97 or more fails just as one
            // of 0.85 or less does, so the known low result is itself pinned down.
            EXPECT_GT(measured / accepted, 0.85) << name;
            EXPECT_LT(measured / accepted, 0.97) << name;
        }
    }
}
