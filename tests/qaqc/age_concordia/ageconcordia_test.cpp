// The concordia age check on hand-made sessions whose final ratios lie on the concordia curve.

#include "ageconcordiaqaqc.h"
#include "upbagetestdata.h"
#include "upbagecheck.h"

#include "plotting/errorellipse.h"
#include "widgets/qaqc/qaqcmodulewidget.h"

#include <QCheckBox>
#include <QDir>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QSignalSpy>

#include <qcustomplot.h>

#include <cmath>
#include <limits>
#include <memory>

using namespace qaqctest;

class ConcordiaCheckTest : public ModuleTest
{
};

TEST_F(ConcordiaCheckTest, RatiosAreReadByDiagramWithHalvedUncertainties)
{
    addUPbGroup("Z", onConcordia(1000, 3));
    const auto group = Session().data()->selectionGroup("Z");
    const Point p = concordiaPoint(1000);
    const auto x75 = Session().data()->timeSeries("Final Pb207/U235");
    const auto y68 = Session().data()->timeSeries("Final Pb206/U238");
    for (const QSharedPointer<Selection>& s : group->selections()) {
        for (const auto& c : {x75, y68}) {
            Session().results()->result(s, c); // the propagated figure is set on the cached result
            ASSERT_TRUE(Session().results()->setPropagatedUncertainty(s, c->name(), 0.1));
        }
    }
    struct Case
    {
        bool tw;
        bool prop;
        double x;
        double sx;
        double rho;
    };
    const Case cases[] = {
        {false, false, p.x75, 0.01 * p.x75, 0.5},
        {false, true, p.x75, 0.05, 0.5},
        {true, false, 1 / p.y68, 0.01 / p.y68, -0.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tw " << c.tw << " prop " << c.prop);
        const UPbAgeCheck::Ratios r = UPbAgeCheck::gather(group, c.tw, c.prop, 1);
        ASSERT_EQ(r.x.n_elem, 4u);
        EXPECT_EQ(r.x(0), 0.0);
        EXPECT_NEAR(r.x(1), c.x, 1e-9 * c.x);
        EXPECT_NEAR(r.sx(2), c.sx, 1e-6 * c.sx);
        EXPECT_EQ(r.rho(3), c.rho);
    }
}

TEST_F(ConcordiaCheckTest, ConcordiaAgeAgainstTheAcceptedAge)
{
    addUPbGroup("Zircon", onConcordia(1000, 6));
    struct Case
    {
        bool tw;
        double accepted;
        QAQCModule::Status status;
    };
    // 60 x 100 / 1060 = 5.66 % > 5: Error; 50 x 100 / 1050 = 4.76 %: Success.
    const Case cases[] = {{false, 1060, QAQCModule::Error}, {false, 1050, QAQCModule::Success},
                          {true, 1060, QAQCModule::Error}, {true, 1050, QAQCModule::Success}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tw " << c.tw << " accepted " << c.accepted);
        for (const QString& rm : Session().RMs()->referenceMaterialNames()) Session().RMs()->removeReferenceMaterial(rm);
        addAgeMaterial("Zircon", c.accepted);
        AgeConcordiaQAQC m;
        m.setSetting("GroupName", "Zircon");
        m.setSetting("TW", c.tw);
        QSignalSpy finished(&m, &QAQCModule::finished);
        m.run();
        ASSERT_TRUE(m.result().valid) << m.result().error.toStdString();
        EXPECT_NEAR(m.result().t, 1000, std::max(m.result().sigma_t, 1.0));
        EXPECT_EQ(m.status(), c.status);
        ASSERT_EQ(finished.count(), 1);
        // The age, and on a failure the comparison that failed: 1000 Ma is 5.66 % from 1060 Ma.
        ASSERT_EQ(m.messages().size(), c.status == QAQCModule::Error ? 2 : 1);
        EXPECT_TRUE(m.messages().first().text.contains(QString::fromUtf8("±")));
        if (c.status == QAQCModule::Error) {
            const QAQCModule::QAQCMessage finding = m.messages().last();
            EXPECT_EQ(finding.level, QAQCModule::ErrorMessage);
            EXPECT_TRUE(finding.text.startsWith("The concordia age 1000")) << finding.text.toStdString();
            EXPECT_TRUE(finding.text.contains(" Ma differs from the accepted 1060 Ma by 5.6")) << finding.text.toStdString();
            EXPECT_TRUE(finding.text.endsWith(" %, more than the allowed 5 %")) << finding.text.toStdString();
        }
        ASSERT_EQ(m.figures().size(), 1);
        EXPECT_EQ(m.figures().first().size(), QSize(600, 500));
        if (!c.tw && c.status == QAQCModule::Success) saveFigure(m.figures().first(), "concordia_wetherill");
    }
}

TEST_F(ConcordiaCheckTest, AFailedConcordiaCalculationLeavesNoStaleAge)
{
    addUPbGroup("Zircon", onConcordia(1000, 4));
    addAgeMaterial("Zircon", 1000);
    addAgeMaterial("Unmeasured", 1000);
    AgeConcordiaQAQC m;
    m.setSetting("GroupName", "Zircon");
    m.run();
    ASSERT_EQ(m.status(), QAQCModule::Success);
    // A material without a group: the earlier age must not pass for it.
    m.setSetting("GroupName", "Unmeasured");
    QSignalSpy finished(&m, &QAQCModule::finished);
    m.run();
    EXPECT_EQ(m.status(), QAQCModule::Error);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.first().at(0).value<QAQCModule::Status>(), QAQCModule::Error);
    EXPECT_TRUE(std::isnan(m.result().t));
    ASSERT_EQ(m.messages().size(), 1);
    EXPECT_EQ(m.messages().first().level, QAQCModule::ErrorMessage);
    EXPECT_EQ(m.figures().size(), 1);
}

TEST_F(ConcordiaCheckTest, EditorsRunWhenOpenedOnlyWhereTheirCheckBoxesAreToggled)
{
    addUPbGroup("Zircon", onConcordia(1000, 3));
    addAgeMaterial("Zircon", 1000);
    addAgeMaterial("91500", 1065);
    struct Case
    {
        const char* key;
        bool inTemplate;
        int runs;
    };
    // "TW" is connected before it is set, "UseProp" only reacts to clicks.
    const Case cases[] = {{"TW", false, 1}, {"UseProp", false, 0}, {"TW", true, 0}, };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " template " << c.inTemplate);
        auto m = std::make_unique<AgeConcordiaQAQC>();
        m->setPTAction(c.inTemplate);
        m->setSetting("GroupName", "Zircon");
        m->setSetting(c.key, true);
        QSignalSpy finished(m.get(), &QAQCModule::finished);
        std::unique_ptr<QWidget> editor(m->settingsWidget());
        EXPECT_EQ(finished.count(), c.runs);
        auto* groups = editor->findChild<QComboBox*>("GroupName");
        ASSERT_TRUE(groups);
        EXPECT_EQ(groups->count(), 2); // "91500" and "Zircon", sorted, each once
        EXPECT_EQ(groups->itemText(0), "91500");
        EXPECT_EQ(groups->currentText(), "Zircon");
    }
}

// A correlation nobody registered (cleared, or dropped by a later scheme run) reads as an empty
// result of value 0: it is computed again from the channels and the check says so; a correlation
// that cannot be formed stops the check with the selection's name.
TEST_F(ConcordiaCheckTest, MissingCorrelationsAreComputedAgainOrTheCheckRefuses)
{
    addUPbGroup("Zircon", onConcordia(1000, 4));
    addAgeMaterial("Zircon", 1000);
    // 207Pb/235U scattered by ±3 % in the pattern a = (+ + − − + + − − + −) against 206Pb/238U's
    // (+ − + − …): both have mean 0 and variance 1, so rho = sum(a b) / 10 = 2 / 10 = 0.2 (by hand).
    const int pattern[10] = {1, 1, -1, -1, 1, 1, -1, -1, 1, -1};
    const Point p = concordiaPoint(1000);
    const auto x75 = Session().data()->timeSeries("Final Pb207/U235");
    OstrelArray& values = *x75->data();
    for (arma::uword i = 0; i < values.n_elem; ++i)
        if (int(i % kSpan) < 10) values[i] = p.x75 * (1.0 + 0.03 * pattern[i % kSpan]);
    Session().results()->clear();
    Session().results()->removeAssociatedResult("rho 206Pb/238U v 207Pb/235U");

    AgeConcordiaQAQC m;
    m.setSetting("GroupName", "Zircon");
    m.run();
    ASSERT_TRUE(m.result().valid) << m.result().error.toStdString();
    EXPECT_EQ(m.status(), QAQCModule::SuccessWithWarnings);
    ASSERT_EQ(m.result().points.size(), 4);
    for (const auto& point : m.result().points) EXPECT_NEAR(point.rho, 0.2, 1e-12);
    ASSERT_EQ(m.messages().size(), 2);
    EXPECT_EQ(m.messages().at(1).level, QAQCModule::WarningMessage);
    EXPECT_TRUE(m.messages().at(1).text.contains("not registered")) << m.messages().at(1).text.toStdString();

    // Registered but NaN (no finite pair): no age, and the reason names the selection.
    Session().results()->registerAssociatedResult("rho 206Pb/238U v 207Pb/235U", [](QSharedPointer<Selection>) {
        return Result(std::numeric_limits<double>::quiet_NaN(), 0);
    });
    m.run();
    EXPECT_EQ(m.status(), QAQCModule::Error);
    EXPECT_FALSE(m.result().valid);
    ASSERT_EQ(m.messages().size(), 1);
    EXPECT_TRUE(m.messages().first().text.contains("Zircon 1")) << m.messages().first().text.toStdString();
    EXPECT_TRUE(m.messages().first().text.contains("error correlation")) << m.messages().first().text.toStdString();
}

// A check that names no group runs on a material group with an age (the one its editor shows), not
// on an empty name; a name the session lacks shows as no choice.
TEST_F(ConcordiaCheckTest, AFreshCheckRunsOnTheGroupItsEditorShows)
{
    // "NIST" sorts first but has no age to compare with.
    addMaterial("NIST", {{"Sr", 100.0, 1.0, Result::ppm}});
    addGroup("NIST", {"n1"}, 8);
    addUPbGroup("Zircon", onConcordia(1000, 4));
    addAgeMaterial("Zircon", 1000);
    {
        AgeConcordiaQAQC m;
        m.run();
        EXPECT_EQ(m.settings().value("GroupName").toString(), "Zircon");
        EXPECT_EQ(m.status(), QAQCModule::Success);
        std::unique_ptr<QWidget> editor(m.settingsWidget());
        EXPECT_EQ(editor->findChild<QComboBox*>("GroupName")->currentText(), "Zircon");
    }
    AgeConcordiaQAQC m;
    m.setSetting("GroupName", "Gone");
    std::unique_ptr<QWidget> editor(m.settingsWidget());
    EXPECT_EQ(editor->findChild<QComboBox*>("GroupName")->currentIndex(), -1);
}

// The axes hold every ellipse whole: at 95 % confidence an ellipse reaches sqrt(-2 ln 0.05) = 2.4477
// sigma from its centre in x and in y whatever its correlation (by hand), beyond the 2 sigma of the
// points alone; a curve drawn later widens them.
TEST_F(ConcordiaCheckTest, TheAxesHoldEveryEllipseDrawn)
{
    // x, y, sx, sy, cov, rho
    const OstrelHelpers::CorrelatedData2D a{10, 20, 1, 2, 0, 0.5};
    const OstrelHelpers::CorrelatedData2D b{11, 30, 1, 2, 0, 0.5};
    QCustomPlot plot;
    UPbAgeCheck::drawPoints(&plot, {a, b});
    const double reach = std::sqrt(-2 * std::log(0.05));
    // The ellipse is a polygon of 100 points: its corners fall short of the curve by at most 1 - cos(pi / 100).
    EXPECT_NEAR(plot.xAxis->range().lower, 10 - reach, 0.002);
    EXPECT_NEAR(plot.xAxis->range().upper, 11 + reach, 0.002);
    EXPECT_NEAR(plot.yAxis->range().lower, 20 - 2 * reach, 0.004);
    EXPECT_NEAR(plot.yAxis->range().upper, 30 + 2 * reach, 0.004);

    const OstrelHelpers::CorrelatedData2D far{40, 20, 1, 2, 0, 0.5};
    UPbAgeCheck::holdCurve(&plot, drawErrorEllipse(&plot, far, QBrush(), QPen()));
    EXPECT_NEAR(plot.xAxis->range().upper, 40 + reach, 0.002);
    EXPECT_NEAR(plot.xAxis->range().lower, 10 - reach, 0.002);
}

// Analyses from 700 to 1,300 Ma on the curve with 0.1 % one-sigma ratios: at the range of the group each
// ellipse is about a pixel across and would vanish under the curve; each stays visible as a marker of
// a least size, in both diagrams.
TEST_F(ConcordiaCheckTest, EveryAnalysisIsVisibleAtARangeFarBeyondItsEllipse)
{
    QVector<Point> points;
    for (double ma = 700; ma <= 1300; ma += 100) points << concordiaPoint(ma);
    addUPbGroup("Zircon", points, 0.001);
    for (const bool tw : {false, true}) {
        SCOPED_TRACE(tw ? "Tera-Wasserburg" : "Wetherill");
        AgeConcordiaQAQC m;
        m.setSetting("GroupName", "Zircon");
        m.setSetting("TW", tw);
        m.run();
        ASSERT_EQ(m.figures().size(), 1);
        const QString figure = ostreltest::screenshotDir() + (tw ? "/concordia_spread_tw.png" : "/concordia_spread.png");
        QDir().mkpath(ostreltest::screenshotDir());
        ASSERT_TRUE(m.figures().first().save(figure));
        const QList<QList<int>> pictures = analysisMarks({figure});
        ASSERT_EQ(pictures.size(), 1);
        EXPECT_EQ(pictures.first().size(), points.size());
    }
}

// The comparison both age checks make: an age passes only when its difference from the accepted age
// is a number within the allowance. Hand figures: 1050 against 1000 is exactly 5 %; 1000 against
// 1060 is 60 x 100 / 1060 = 5.66 %; a percentage of an accepted age of 0 Ma or less measures nothing
// (against -1000 Ma every difference would be negative, so within any allowance).
TEST(AgeAllowance, AnAgePassesOnlyWhenItsDifferenceIsANumberWithinTheAllowance)
{
    const double nan = std::nan("");
    struct Case
    {
        double age, accepted, allowable;
        const char* said; // empty: it passes
    };
    const Case cases[] = {
        {1050, 1000, 5, ""},
        {1000, 1060, 5, "The age 1000 Ma differs from the accepted 1060 Ma by 5.66038 %, more than the allowed 5 %"},
        {1000, 1000, nan, "The age 1000 Ma cannot be compared with the accepted 1000 Ma: the allowed difference (nan) "
                          "is not a number"},
        {1000, 0, 5, "The age 1000 Ma cannot be compared with the accepted 0 Ma: an accepted age must lie above 0 Ma"},
        {1000, -1000, 5,
         "The age 1000 Ma cannot be compared with the accepted -1000 Ma: an accepted age must lie above 0 Ma"},
        {1000, 1000, -1, "The age 1000 Ma differs from the accepted 1000 Ma by 0 %, more than the allowed -1 %"},
        {1000, 1000, std::numeric_limits<double>::infinity(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.age << " " << c.accepted << " " << c.allowable);
        EXPECT_EQ(UPbAgeCheck::allowanceFailure("The age", c.age, c.accepted, c.allowable), QString::fromUtf8(c.said));
    }
}

// An accepted age is read in the unit its file gives it in, or refused naming the unit; a value that
// is no number is named as the file holds it. Through the module's window on the QA/QC page, as a user
// runs it: the concordia age of six analyses at 1000 Ma against each accepted "Age". By hand: 1 Ga,
// 1000 Myr, 1e6 ka and 1e9 yr are 1000 Ma; 1.06 Ga is 1060 Ma, 5.66 % from 1000 Ma, beyond the allowed 5 %.
// (An age in Ga or Myr used to be taken for none, and a text or NaN said only that there was none.)
TEST_F(ConcordiaCheckTest, AnAcceptedAgeIsReadInItsUnitOrRefusedOrNamedWithWhatItHolds)
{
    addUPbGroup("Zircon", onConcordia(1000, 6));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        QJsonValue value;
        const char* units;
        double ma; // read as, NaN when not
        QAQCModule::Status status;
        const char* said; // a finding of the window's summary; empty for none
    };
    const Case cases[] = {
        {1.0, "Ga", 1000, QAQCModule::Success, ""},
        {1000.0, "Myr", 1000, QAQCModule::Success, ""},
        {1e6, "ka", 1000, QAQCModule::Success, ""},
        {1e9, "yr", 1000, QAQCModule::Success, ""},
        {1.06, "Ga", 1060, QAQCModule::Error, " Ma differs from the accepted 1060 Ma by 5.66"},
        {1000.0, "ppm", nan, QAQCModule::Error,
         "The accepted \"Age\" of Zircon is given in \"ppm\", which is no unit of age (a, ka, Ma, Ga, or yr, kyr, Myr, "
         "Gyr); the concordia age 1000"},
        {1000.0, "Mio. J.", nan, QAQCModule::Error, "The accepted \"Age\" of Zircon is given in \"Mio. J.\""},
        {1000.0, "", nan, QAQCModule::Error, "The accepted \"Age\" of Zircon is given without a unit of age"},
        {"1000 Ma", "Ma", nan, QAQCModule::SuccessWithWarnings,
         "The accepted \"Age\" of Zircon is the text \"1000 Ma\", not a number; the concordia age 1000"},
        {"NULL", "Ma", nan, QAQCModule::SuccessWithWarnings, "The accepted \"Age\" of Zircon is NaN, not a number"},
        {QJsonValue(), "Ma", nan, QAQCModule::SuccessWithWarnings, "The accepted \"Age\" of Zircon has no value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << QJsonDocument(QJsonArray{c.value}).toJson(QJsonDocument::Compact).toStdString() << " "
                     << c.units);
        for (const QString& rm : Session().RMs()->referenceMaterialNames()) Session().RMs()->removeReferenceMaterial(rm);
        addWrittenAgeMaterial("Zircon", c.value, QString::fromUtf8(c.units));
        const UPbAgeCheck::AcceptedAge accepted = UPbAgeCheck::acceptedAge("Zircon");
        EXPECT_TRUE(accepted.given);
        if (std::isnan(c.ma)) {
            EXPECT_TRUE(std::isnan(accepted.ma)) << accepted.ma;
        } else {
            EXPECT_NEAR(accepted.ma, c.ma, 1e-9 * c.ma);
        }

        AgeConcordiaQAQC m;
        m.setSetting("GroupName", "Zircon");
        QAQCModuleWidget window(&m);
        window.show();
        ASSERT_TRUE(QAQCModuleWidget::runModule(&m));
        ostreltest::processEvents();
        EXPECT_EQ(m.status(), c.status);
        const QString summary = window.summaryLabel()->text();
        if (*c.said) {
            EXPECT_TRUE(summary.contains(QString::fromUtf8(c.said))) << summary.toStdString();
        } else {
            EXPECT_EQ(summary.count(QStringLiteral("\u2022")), 0) << summary.toStdString();
        }
    }
    // A material added by a script, whose "Age" is NaN: named as NaN too.
    for (const QString& rm : Session().RMs()->referenceMaterialNames()) Session().RMs()->removeReferenceMaterial(rm);
    addMaterial("Zircon", {{"Age", nan, 2.0, Result::Ma}});
    EXPECT_EQ(UPbAgeCheck::acceptedAge("Zircon").unreadable, "The accepted \"Age\" of Zircon is NaN, not a number");
    // Without a material of the group's name, or without an "Age", there is none to read.
    EXPECT_FALSE(UPbAgeCheck::acceptedAge("Nothing").given);
    addMaterial("Bare", {{"U", 300.0, 2.0, Result::ppm}});
    EXPECT_FALSE(UPbAgeCheck::acceptedAge("Bare").given);
}
