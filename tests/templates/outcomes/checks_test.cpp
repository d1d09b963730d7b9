// QA/QC checks given data that leaves nothing finite to compare (no reference values, selections
// without values) never pass: on every road (a template file, ostrel.pt, the module's run() from a
// script) the check fails or ends with warnings, the same on each, and names what had no value. The
// modules run on the hand-made outputs of the modules' tests (qaqctestsupport.h, upbagetestdata.h).

#include "roads.h"

#include "upbagetestdata.h"

#include "widgets/qaqc/qaqcmodulewidget.h"

#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>

using namespace qaqctest;
using roads::Outcome;

namespace {

const QString kRM = QStringLiteral("RMX");

// Three selections of RMX with strontium near its accepted 100 ± 2 ppm and calcium near 10 wt%; what
// a case removes is given by its arguments.
void buildOutputs(bool strontium, bool calcium, bool values)
{
    addMaterial(kRM, {{"Sr", 100.0, 2.0, Result::ppm}, {"Ca", 10.0, 0.2, Result::wtpc}});
    addGroup(kRM, {"a", "b", "c"});
    const double nan = std::nan("");
    addOutput("Sr88_ppm", "Sr", strontium && values ? QVector<double>{101, 99, 100} : QVector<double>{nan, nan, nan}, 3);
    addOutput("Ca43_ppm", "Ca", calcium && values ? QVector<double>{100500, 99500, 100000} : QVector<double>{nan, nan, nan}, 3);
}

// RMX without a value of either element.
void replaceMaterialWithoutValues()
{
    Session().RMs()->removeReferenceMaterial(kRM);
    addMaterial(kRM, {{"Zn", 50.0, 1.0, Result::ppm}});
}

const char* const kPythonHeader = "#/ Type: QAQC\n#/ Name: %1\n#/ Description: a check of the tests\n#/ Version: 1.0\n";

struct Case
{
    const char* what;
    const char* module;
    QVariantMap settings;
    std::function<void()> build;
    Outcome::Kind kind;
    // What every road names.
    QStringList named;
};

} // namespace

class CheckOutcomes : public ModuleTest
{
protected:
    static void SetUpTestSuite()
    {
        QSettings().setValue("PythonEnabled", true);
        ModuleTest::SetUpTestSuite();
    }

    void SetUp() override
    {
        ModuleTest::SetUp();
        QSettings().setValue("PythonEnabled", true);
        if (!m_scripts.isEmpty()) {
            QSettings().setValue("Paths/QAQCModulesPath", m_scripts);
            Plugins().findPlugins();
        }
        OvPy().setThreaded(false);
    }

    // Writes a Python check into the check folder and finds it.
    void addPythonCheck(const QString& name, const QString& body)
    {
        m_scripts = m_dir.filePath("checks");
        QDir().mkpath(m_scripts);
        QFile file(m_scripts + QLatin1Char('/') + name + QStringLiteral(".py"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QString::fromLatin1(kPythonHeader).arg(name).toUtf8() + body.toUtf8());
        file.close();
        QSettings().setValue("Paths/QAQCModulesPath", m_scripts);
        Plugins().findPlugins();
        ASSERT_TRUE(Plugins().qaqcMetaData().contains(name));
    }

    void expectCases(const QList<Case>& cases)
    {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            const auto build = [this, &c] {
                SetUp();
                c.build();
                ostreltest::processEvents();
            };
            const roads::CheckRoads r = roads::runCheck(build, QString::fromUtf8(c.module), c.settings, m_dir.path(),
                                                        m_dir.filePath("report.html"));
            const struct
            {
                const char* road;
                const Outcome& outcome;
            } seen[] = {{"template", r.templateRun}, {"ostrel.pt", r.ptRun}, {"run()", r.scriptRun}};
            for (const auto& s : seen) {
                SCOPED_TRACE(s.road);
                EXPECT_NE(s.outcome.kind, Outcome::Done) << s.outcome;
                EXPECT_EQ(s.outcome.kind, c.kind) << s.outcome;
                for (const QString& name : c.named) EXPECT_TRUE(s.outcome.said.contains(name)) << s.outcome;
            }
        }
    }

    QTemporaryDir m_dir;
    QString m_scripts;
};

TEST_F(CheckOutcomes, ElementChecksNeverPassWithNothingFiniteToCompare)
{
    // The thresholds given: a template's module settings replace the module's defaults whole.
    const QVariantMap secondary{{"RefMat", kRM},
                                {"Default Accuracy Alarm Value", 20},
                                {"Default Accuracy Warning Value", 15},
                                {"Default Variation Alarm Value", 30},
                                {"Default Variation Warning Value", 25}};
    const QVariantMap zscore{{"GroupName", kRM}, {"Warn", 2.0}, {"Alarm", 3.0}};
    const QVariantMap element{{"Element", "Sr88_ppm"}};
    const auto noValues = [] { buildOutputs(true, true, false); };
    const auto noReference = [] {
        buildOutputs(true, true, true);
        replaceMaterialWithoutValues();
    };
    const auto noCalcium = [] { buildOutputs(true, false, true); };
    expectCases({
        {"accuracy, no values", "Secondary Check", secondary, noValues, Outcome::Failed,
         {"Nothing to compare for RMX", "Sr88_ppm", "Ca43_ppm"}},
        {"accuracy, no reference values", "Secondary Check", secondary, noReference, Outcome::Failed,
         {"Nothing to compare for RMX"}},
        {"accuracy, one channel without values", "Secondary Check", secondary, noCalcium, Outcome::Warned,
         {"RMX has no measured and accepted value to compare for Ca43_ppm."}},
        {"z-scores, no values", "Z Score", zscore, noValues, Outcome::Failed,
         {"Nothing to compare for RMX: no selection has a value of Sr88_ppm, Ca43_ppm."}},
        {"z-scores, no reference values", "Z Score", zscore, noReference, Outcome::Failed, {"Nothing to compare for RMX"}},
        {"z-scores, one channel without values", "Z Score", zscore, noCalcium, Outcome::Warned,
         {"3 selections of RMX have no value of Ca43_ppm to compare: a, b, c"}},
        {"element check, no values", "Element Check", element, noValues, Outcome::Failed,
         {"Nothing to show for Sr88_ppm: no measured value of Sr88_ppm in RMX."}},
        {"element check, no reference values", "Element Check", element, noReference, Outcome::Failed,
         {"Nothing to show for Sr88_ppm: no accepted value of Sr for RMX."}},
    });
}

TEST_F(CheckOutcomes, AgeChecksNeverPassWithNothingFiniteToCompare)
{
    const QVariantMap settings{{"GroupName", "Zircon"}};
    const auto noAge = [] { addUPbGroup("Zircon", onChord(2000, 500, 4)); };
    const auto noValues = [] {
        addUPbGroup("Zircon", onChord(2000, 500, 4));
        addAgeMaterial("Zircon", 2000);
        for (const char* name : {"Final Pb207/U235", "Final Pb206/U238", "Final U238/Pb206", "Final Pb207/Pb206"}) {
            const auto c = Session().data()->timeSeries(name);
            c->setData(OstrelArray(c->data()->n_elem, arma::fill::value(arma::datum::nan)));
        }
    };
    const QString without = QStringLiteral("4 selections of Zircon have no value of Final Pb207/U235 or Final "
                                           "Pb206/U238: Zircon 1, Zircon 2, Zircon 3 (and 1 more)");
    expectCases({
        {"concordia, no accepted age", "Concordia Age", settings, noAge, Outcome::Warned,
         {"There is no accepted age of Zircon in Ma to compare the concordia age"}},
        {"concordia, no values", "Concordia Age", settings, noValues, Outcome::Failed, {"No concordia age for Zircon", without}},
        {"discordia, no accepted age", "Discordia Age", settings, noAge, Outcome::Warned,
         {"There is no accepted age of Zircon in Ma to compare the intercepts with."}},
        {"discordia, no values", "Discordia Age", settings, noValues, Outcome::Failed, {"No discordia ages for Zircon", without}},
    });
}

// An age check judges nothing it cannot judge, on every road: a discordia of analyses at one spot, whose
// lower intercept is undetermined (upbagetestdata.h), is no age; an accepted age in Ga
// or Myr is read in its unit and compared (1.06 Ga is 1060 Ma, 6 % from the concordia age of 1000 Ma;
// 1000 Myr is 100 % and 50 % from the chord's 2000 and 500 Ma intercepts); one in a unit of no age is
// refused naming it; a text or NaN is named as the file holds it.
TEST_F(CheckOutcomes, AgeChecksNeverJudgeAnUndeterminedInterceptOrAnAgeTheyCannotRead)
{
    const QVariantMap settings{{"GroupName", "Zircon"}, {"AllowableDifference", 5.0}};
    const auto concordant = [](const QJsonValue& value, const QString& units) {
        return [value, units] {
            addUPbGroup("Zircon", onConcordia(1000, 6));
            addWrittenAgeMaterial("Zircon", value, units);
        };
    };
    const auto chord = [](const QJsonValue& value, const QString& units) {
        return [value, units] {
            addUPbGroup("Zircon", onChord(2000, 500, 5));
            addWrittenAgeMaterial("Zircon", value, units);
        };
    };
    const auto oneSpot = [] {
        addUPbGroup("Zircon", atOneSpot(1000, 10, 1e-4));
        addAgeMaterial("Zircon", 1000);
    };
    expectCases({
        {"discordia, analyses at one spot", "Discordia Age", settings, oneSpot, Outcome::Failed,
         {"No discordia ages for Zircon: the lower intercept ", " is undetermined: its uncertainty is larger than the "
                                                                "10000 Myr (-4500 to 5500 Ma)"}},
        {"concordia, accepted age in Ga", "Concordia Age", settings, concordant(1.06, "Ga"), Outcome::Failed,
         {" Ma differs from the accepted 1060 Ma by 5.6"}},
        {"discordia, accepted age in Myr", "Discordia Age", settings, chord(1000.0, "Myr"), Outcome::Failed,
         {" Ma differs from the accepted 1000 Ma by 100", " Ma differs from the accepted 1000 Ma by 50"}},
        {"concordia, accepted age in ppm", "Concordia Age", settings, concordant(1000.0, "ppm"), Outcome::Failed,
         {"The accepted \"Age\" of Zircon is given in \"ppm\", which is no unit of age"}},
        {"concordia, accepted age a text", "Concordia Age", settings, concordant("1000 Ma", "Ma"), Outcome::Warned,
         {"The accepted \"Age\" of Zircon is the text \"1000 Ma\", not a number"}},
        {"discordia, accepted age NaN", "Discordia Age", settings, chord("NULL", "Ma"), Outcome::Warned,
         {"The accepted \"Age\" of Zircon is NaN, not a number; the intercepts are compared with nothing."}},
    });
}

TEST_F(CheckOutcomes, APythonCheckNeverPassesAfterAnErrorOrWithoutAStatus)
{
    addPythonCheck(QStringLiteral("Complaining Check"),
                   QStringLiteral("def run():\n"
                                  "    OvLog.error('no strontium to check')\n"
                                  "def update():\n"
                                  "    qaqc.clearReport()\n"
                                  "    qaqc.pushHtml('<p>checked</p>')\n"
                                  "    qaqc.finished.emit(qaqc.Success)\n"));
    addPythonCheck(QStringLiteral("Silent Check"), QStringLiteral("def run():\n"
                                                                  "    pass\n"
                                                                  "def update():\n"
                                                                  "    qaqc.clearReport()\n"));
    const auto outputs = [] { buildOutputs(true, true, true); };
    expectCases({
        {"an error logged", "Complaining Check", {}, outputs, Outcome::Failed, {"no strontium to check"}},
        {"no status", "Silent Check", {}, outputs, Outcome::Warned, {}},
    });
}

namespace {

// The text of a PDF, its lines joined by spaces and its typographic ligatures written out, as
// pdftotext reads it.
QString pdfText(const QString& path)
{
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    EXPECT_TRUE(text.waitForFinished(30000));
    QString words = QString::fromUtf8(text.readAllStandardOutput()).simplified();
    words.replace(QChar(0xFB00), QStringLiteral("ff")).replace(QChar(0xFB01), QStringLiteral("fi"));
    return words.replace(QChar(0xFB02), QStringLiteral("fl"));
}

QString fileText(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return QString::fromUtf8(file.readAll());
}

} // namespace

// An age check that fails on its allowed difference says why: each failed comparison is a finding,
// named by the step's failure, the template's report file, a script's run() (which raises nothing:
// the check ran), the module's window and its HTML and PDF reports. Hand figures: the concordia age of
// points at 1000 Ma is 5.66 % from an accepted 1060 Ma (60 x 100 / 1060); the chord from 2000 to
// 500 Ma has intercepts 100 % and 50 % from an accepted 1000 Ma.
TEST_F(CheckOutcomes, AgeChecksThatFailOnTheirAllowanceSayWhyOnEveryRoadAndInEveryReport)
{
    const struct
    {
        const char* module;
        std::function<void()> build;
        QStringList findings;
        const char* shot;
    } cases[] = {
        {"Concordia Age",
         [] {
             addUPbGroup("Zircon", onConcordia(1000, 6));
             addAgeMaterial("Zircon", 1060);
         },
         {"The concordia age 1000", " Ma differs from the accepted 1060 Ma by 5.6"},
         "concordia_failed_on_its_allowance"},
        {"Discordia Age",
         [] {
             addUPbGroup("Zircon", onChord(2000, 500, 5));
             addAgeMaterial("Zircon", 1000);
         },
         {"The upper intercept 2000", " Ma differs from the accepted 1000 Ma by 100", "The lower intercept 50",
          " Ma differs from the accepted 1000 Ma by 50"},
         "discordia_failed_on_its_allowance"},
    };
    const QString allowed = QStringLiteral(" %, more than the allowed 5 %");
    const QString failed = QStringLiteral("This QA/QC module has NOT passed.");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.module);
        const QString module = QString::fromUtf8(c.module);
        const QVariantMap settings{{"GroupName", "Zircon"}, {"AllowableDifference", 5.0}};
        const QString report = m_dir.filePath(module + QStringLiteral(".html"));
        const auto build = [this, &c] {
            SetUp();
            c.build();
            ostreltest::processEvents();
        };
        const roads::CheckRoads r = roads::runCheck(build, module, settings, m_dir.path(), report);
        for (const Outcome* o : {&r.templateRun, &r.ptRun, &r.scriptRun}) {
            EXPECT_EQ(o->kind, Outcome::Failed) << *o;
            for (const QString& part : c.findings) EXPECT_TRUE(o->said.contains(part)) << *o;
            EXPECT_TRUE(o->said.contains(allowed)) << *o;
        }
        // The check ran: its run() raised nothing, its findings are what it said.
        EXPECT_FALSE(r.scriptRun.said.contains(QStringLiteral("failed:"))) << r.scriptRun;

        // The template's report file: the verdict and, under it, each failed comparison.
        const QJsonObject saved = readReport(fileText(report));
        EXPECT_EQ(saved["verdict"].toString(), failed);
        QStringList savedFindings;
        for (const QJsonValue& f : saved["findings"].toArray()) savedFindings << f.toString();
        for (const QString& part : c.findings)
            EXPECT_EQ(savedFindings.filter(part).size(), 1) << savedFindings.join('\n').toStdString();
        EXPECT_EQ(saved["images"].toArray().size(), 1);

        // The module's window as the QA/QC page shows it, and the reports it saves.
        build();
        std::unique_ptr<QAQCModule> m(Plugins().createQAQCModule(module));
        ASSERT_TRUE(m);
        m->setSettings(settings);
        QAQCModuleWidget window(m.get());
        window.resize(700, 760);
        window.show();
        ASSERT_TRUE(QAQCModuleWidget::runModule(m.get()));
        ostreltest::processEvents();
        const QString summary = window.summaryLabel()->text();
        EXPECT_TRUE(summary.startsWith(failed)) << summary.toStdString();
        for (const QString& part : c.findings) EXPECT_TRUE(summary.contains(part)) << summary.toStdString();
        ASSERT_TRUE(window.lastBanner());
        saveFigure(window.grab(), QString::fromUtf8(c.shot));
        ASSERT_TRUE(window.saveReport(QAQCModuleWidget::HTML, m_dir.filePath("window.html")));
        const QJsonObject html = readReport(fileText(m_dir.filePath("window.html")));
        EXPECT_EQ(html["verdict"].toString(), failed);
        EXPECT_EQ(html["findings"].toArray(), saved["findings"].toArray());
        ASSERT_TRUE(window.saveReport(QAQCModuleWidget::PDF, m_dir.filePath("window.pdf")));
        const QString pdf = pdfText(m_dir.filePath("window.pdf"));
        EXPECT_TRUE(pdf.contains(failed)) << pdf.toStdString();
        for (const QString& part : c.findings) EXPECT_TRUE(pdf.contains(part.trimmed())) << pdf.toStdString();
    }
}

// A group with an accepted age whose selections give no age (a single point each, or ratios that do
// not vary: no uncertainty to weigh them by) fails both age checks on every road, and the template's
// report file says why under its verdict; it never passes with an age it did not find.
TEST_F(CheckOutcomes, AgeChecksThatFindNoAgeFailNamingWhyOnEveryRoadAndInTheReport)
{
    const auto onePointEach = [] {
        addUPbGroup("Zircon", onChord(2000, 500, 4));
        addAgeMaterial("Zircon", 1000);
        for (const QSharedPointer<Selection>& s : Session().data()->selectionGroup("Zircon")->selections())
            s->setEndTimestamp(s->startTimestamp() + 0.5);
    };
    const auto constantRatios = [] {
        addUPbGroup("Zircon", onChord(2000, 500, 4), 0.0);
        addAgeMaterial("Zircon", 1000);
    };
    const QString why = QStringLiteral("4 selections of Zircon have no uncertainty of Final Pb207/U235 or Final "
                                       "Pb206/U238 (a single point, or ratios that do not vary), so no age can be "
                                       "weighed: Zircon 1, Zircon 2, Zircon 3 (and 1 more)");
    const struct
    {
        const char* what;
        const char* module;
        std::function<void()> build;
        const char* named;
    } cases[] = {
        {"concordia, one point each", "Concordia Age", onePointEach, "No concordia age for Zircon"},
        {"concordia, constant ratios", "Concordia Age", constantRatios, "No concordia age for Zircon"},
        {"discordia, one point each", "Discordia Age", onePointEach, "No discordia ages for Zircon"},
        {"discordia, constant ratios", "Discordia Age", constantRatios, "No discordia ages for Zircon"},
    };
    const QVariantMap settings{{"GroupName", "Zircon"}, {"AllowableDifference", 5.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString report = m_dir.filePath(QStringLiteral("no-age.html"));
        QFile::remove(report);
        const auto build = [this, &c] {
            SetUp();
            c.build();
            ostreltest::processEvents();
        };
        const roads::CheckRoads r = roads::runCheck(build, QString::fromUtf8(c.module), settings, m_dir.path(), report);
        for (const Outcome* o : {&r.templateRun, &r.ptRun, &r.scriptRun}) {
            EXPECT_EQ(o->kind, Outcome::Failed) << *o;
            EXPECT_TRUE(o->said.contains(QString::fromUtf8(c.named))) << *o;
            EXPECT_TRUE(o->said.contains(why)) << *o;
        }
        // A script's run() raises: the check could not compare anything.
        EXPECT_TRUE(r.scriptRun.said.contains(QStringLiteral("failed:"))) << r.scriptRun;
        const QJsonObject saved = readReport(fileText(report));
        EXPECT_EQ(saved["verdict"].toString(), "This QA/QC module has NOT passed.");
        const QJsonArray findings = saved["findings"].toArray();
        ASSERT_EQ(findings.size(), 1);
        EXPECT_TRUE(findings.first().toString().contains(why)) << findings.first().toString().toStdString();
    }
}

// The first page of an age check's PDF report opens, under its verdict and findings, with the title
// the other reports have (the group checked), and each finding's bullet stands beside its first line
// (pdf_bullets.py beside this file reads the words' boxes with pdftotext and the bullets from the page
// pdftoppm draws).
TEST_F(CheckOutcomes, AnAgeCheckPdfHasItsTitleAndEachFindingBesideItsBullet)
{
    const struct
    {
        const char* module;
        std::function<void()> build;
        QStringList phrases;
    } cases[] = {
        {"Concordia Age",
         [] {
             addUPbGroup("Zircon", onConcordia(1000, 6));
             addAgeMaterial("Zircon", 1060);
         },
         {"The concordia age"}},
        {"Discordia Age",
         [] {
             addUPbGroup("Zircon", onChord(2000, 500, 5));
             addAgeMaterial("Zircon", 1000);
         },
         {"The upper intercept", "The lower intercept"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.module);
        SetUp();
        c.build();
        ostreltest::processEvents();
        std::unique_ptr<QAQCModule> m(Plugins().createQAQCModule(QString::fromUtf8(c.module)));
        ASSERT_TRUE(m);
        m->setSettings({{"GroupName", "Zircon"}, {"AllowableDifference", 5.0}});
        QAQCModuleWidget window(m.get());
        window.resize(700, 760);
        window.show();
        ASSERT_TRUE(QAQCModuleWidget::runModule(m.get()));
        ostreltest::processEvents();
        const QString pdf = m_dir.filePath(QStringLiteral("report.pdf"));
        ASSERT_TRUE(window.saveReport(QAQCModuleWidget::PDF, pdf));

        const QString pictures = ostreltest::screenshotDir() + QStringLiteral("/%1 pdf").arg(QString::fromUtf8(c.module));
        QDir().mkpath(pictures);
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"),
                     QStringList{ostreltest::sourceDir() + QStringLiteral("/tests/templates/outcomes/pdf_bullets.py"), pdf,
                                 pictures} +
                         c.phrases);
        ASSERT_TRUE(python.waitForFinished(60000));
        ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        const QJsonObject page = QJsonDocument::fromJson(python.readAllStandardOutput()).object();

        QStringList words;
        for (const QJsonValue& w : page["words"].toArray()) words << w.toString();
        const QString text = words.join(' ');
        EXPECT_TRUE(text.startsWith("This QA/QC module has NOT passed.")) << text.toStdString();
        EXPECT_TRUE(words.contains("Zircon")) << text.toStdString();
        for (const QJsonValue& v : page["items"].toArray()) {
            const QJsonObject item = v.toObject();
            SCOPED_TRACE(item["phrase"].toString().toStdString());
            ASSERT_TRUE(item["found"].toBool()) << text.toStdString();
            const double top = item["top"].toDouble(), bottom = item["bottom"].toDouble();
            QStringList seen;
            bool beside = false;
            for (const QJsonValue& mark : item["marks"].toArray()) {
                seen << QString::number(mark.toDouble());
                beside = beside || (mark.toDouble() >= top && mark.toDouble() <= bottom);
            }
            EXPECT_TRUE(beside) << "words from " << top << " to " << bottom << " pt, marks at "
                                << seen.join(", ").toStdString();
        }
    }
}
