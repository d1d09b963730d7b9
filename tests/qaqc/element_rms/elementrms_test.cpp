// The element check on a hand-made session: one group, several materials whose names contain it.

#include "elementrmsqaqc.h"
#include "qaqctestsupport.h"

#include "qaqc/qaqcreportdocument.h"
#include "widgets/qaqc/qaqcmodulewidget.h"

#include <QComboBox>
#include <QSignalSpy>
#include <QTest>

#include <qcustomplot.h>

using namespace qaqctest;

namespace {

const QString kMarkup = QStringLiteral("G<i>z</i>");

// Group G of two selections, Ca43_ppm 90 and 110: mean 100, 2 SD 28.2843 (numpy:
// 2 * np.std([90, 110], ddof=1)), so 28.28 %RSD. Materials in list order: G (Ca 100 ppm), G_A (Ca 80 ppm:
// +25 %), XG (no Ca), a name with markup (Ca 0.005 wt% = 50 ppm: +100 %), Other (not containing G).
void buildSession()
{
    addMaterial("G", {{"Ca", 100.0, 1.0, Result::ppm}});
    addMaterial("G_A", {{"Ca", 80.0, 1.0, Result::ppm}});
    addMaterial("XG", {{"Sr", 80.0, 1.0, Result::ppm}});
    addMaterial(kMarkup, {{"Ca", 0.005, 0.0001, Result::wtpc}});
    addMaterial("Other", {{"Ca", 1.0, 1.0, Result::ppm}});
    addGroup("G", {"g1", "g2"});
    addOutput("Ca43_ppm", "Ca", {90, 110}, 2);
    addOutput("Sr88_ppm", "Sr", {1, 1}, 2);
    addOutput("Ca43_ppb", "Ca", {1, 1}, 2);
    addOutput("Ca_ppm", "Ca", {1, 1}, 2);
}

} // namespace

class ElementRmsTest : public ModuleTest
{
};

TEST_F(ElementRmsTest, BoxesPerMatchingMaterialAndRowsInNameOrder)
{
    buildSession();
    QAQCModule* viaManager = module("Element Check");
    ASSERT_TRUE(viaManager);
    EXPECT_EQ(viaManager->name(), "Element Check");
    // Nothing is set: the channel reads as none, which the run takes as the first concentration channel.
    EXPECT_EQ(viaManager->settings(), (QVariantMap{{"Element", ""}}));

    ElementRmsQAQC m;
    m.setSetting("Element", "Ca43_ppm");
    QSignalSpy finished(&m, &QAQCModule::finished);
    QSignalSpy message(&m, &QAQCModule::message);
    m.run();
    EXPECT_EQ(m.status(), QAQCModule::Success);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(message.count(), 1);
    EXPECT_TRUE(m.messages().isEmpty());

    // Three boxes at 1, 2, 3 in material list order; XG has no Ca and gets none.
    int boxes = 0;
    for (int i = 0; i < m.plot()->plottableCount(); ++i)
        if (auto* box = qobject_cast<QCPStatisticalBox*>(m.plot()->plottable(i))) {
            ++boxes;
            EXPECT_EQ(box->data()->at(0)->key, boxes);
            EXPECT_EQ(box->data()->at(0)->minimum, 90);
            EXPECT_EQ(box->data()->at(0)->maximum, 110);
        }
    EXPECT_EQ(boxes, 3);
    EXPECT_EQ(m.plot()->graph(0)->name(), "Accepted Values");
    ASSERT_EQ(m.plot()->graph(0)->dataCount(), 3);
    EXPECT_NEAR(m.plot()->graph(0)->data()->at(2)->value, 50, 1e-9);

    const QJsonObject report = readReport(m.html());
    const QJsonArray rows = report["rows"].toArray();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rowTexts(rows[0].toArray()), (QStringList{"G", "100", "100", "0.00", "28.28", "90", "110"}));
    EXPECT_EQ(rowTexts(rows[1].toArray()), (QStringList{kMarkup, "100", "50", "100.00", "28.28", "90", "110"}));
    EXPECT_EQ(rowTexts(rows[2].toArray()), (QStringList{"G_A", "100", "80", "25.00", "28.28", "90", "110"}));
    EXPECT_EQ(rowTexts(rows[3].toArray()), (QStringList{"XG", "100", "[No value]", "[No value]", "28.28", "90", "110"}));
    EXPECT_TRUE(report["foreign"].toArray().isEmpty());
    EXPECT_TRUE(report["unclosed"].toArray().isEmpty());
    const QJsonObject image = report["images"].toArray().first().toObject();
    EXPECT_EQ(image["width"].toInt(), 600);
    EXPECT_EQ(image["height"].toInt(), 400);
    EXPECT_TRUE(image["drawn"].toBool());
    saveFigure(m.figures().first(), "element_check");
}

TEST_F(ElementRmsTest, ChannelsThatCannotBeCheckedEndInError)
{
    buildSession();
    for (const char* element : {"Nope_ppm", "Ca43_ppb", "Ca_ppm", "Sr"}) {
        SCOPED_TRACE(element);
        ElementRmsQAQC m;
        // A good run first: its status must not survive the failed one.
        m.setSetting("Element", "Ca43_ppm");
        m.run();
        ASSERT_EQ(m.status(), QAQCModule::Success);
        m.setSetting("Element", element);
        QSignalSpy finished(&m, &QAQCModule::finished);
        m.run();
        EXPECT_EQ(m.status(), QAQCModule::Error);
        ASSERT_EQ(finished.count(), 1);
        EXPECT_EQ(finished.first().first().value<QAQCModule::Status>(), QAQCModule::Error);
        ASSERT_EQ(m.messages().size(), 1);
        EXPECT_EQ(m.messages().first().level, QAQCModule::ErrorMessage);
        EXPECT_TRUE(m.rows().isEmpty());
    }
}

TEST_F(ElementRmsTest, EditorListsPpmChannelsAndRunsOnAChoice)
{
    buildSession();
    ElementRmsQAQC m;
    m.setPTAction(true);
    m.setSetting("Element", "Ca43_ppm");
    std::unique_ptr<QWidget> editor(m.settingsWidget());
    auto* combo = qobject_cast<QComboBox*>(editor.get());
    ASSERT_TRUE(combo);
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
    EXPECT_EQ(items, (QStringList{"Ca43_ppm", "Sr88_ppm", "Ca_ppm"}));
    EXPECT_EQ(combo->currentText(), "Ca43_ppm");
    EXPECT_EQ(m.status(), QAQCModule::NotRun);
    combo->show();
    QTest::keyClick(combo, Qt::Key_Down); // a user's choice: activated, then a run, also in a template
    EXPECT_EQ(m.settings().value("Element").toString(), "Sr88_ppm");
    EXPECT_EQ(m.status(), QAQCModule::Success);
    saveFigure(editor->grab(), "element_check_editor");
}

// The editor shows the channel the run checks: the stored one, the first listed one when none is
// stored (and then the run checks that one, not an empty name), and no choice for a channel the
// session lacks.
TEST_F(ElementRmsTest, TheEditorShowsTheChannelTheRunChecks)
{
    buildSession();
    struct Case
    {
        const char* stored;
        const char* shown;
        QAQCModule::Status status;
    };
    const Case cases[] = {
        {"Sr88_ppm", "Sr88_ppm", QAQCModule::Success},
        {nullptr, "Ca43_ppm", QAQCModule::Success},
        {"", "Ca43_ppm", QAQCModule::Success},
        {"Gone_ppm", "", QAQCModule::Error},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "none");
        for (const bool panelFirst : {true, false}) {
            ElementRmsQAQC m;
            if (c.stored) m.setSetting("Element", c.stored);
            if (!panelFirst) m.run();
            std::unique_ptr<QWidget> editor(m.settingsWidget());
            EXPECT_EQ(qobject_cast<QComboBox*>(editor.get())->currentText(), c.shown);
            // Opening the editor stores nothing; the run stores the channel it checked.
            if (panelFirst) {
                EXPECT_EQ(m.settings().value("Element").toString(), c.stored ? c.stored : "");
                m.run();
            }
            EXPECT_EQ(m.status(), c.status);
            if (*c.shown) {
                EXPECT_EQ(m.settings().value("Element").toString(), c.shown);
            }
        }
    }
}

// Concentrations below zero (a value near the detection limit) stay inside the plot: its y axis starts
// at 0 only when nothing lies below. Group G's Ca43 here is -30 and 10 (minimum -30).
TEST_F(ElementRmsTest, TheYRangeHoldsValuesBelowZero)
{
    addMaterial("G", {{"Ca", 100.0, 1.0, Result::ppm}});
    addGroup("G", {"g1", "g2"});
    addOutput("Ca43_ppm", "Ca", {-30, 10}, 2);
    ElementRmsQAQC m;
    m.setSetting("Element", "Ca43_ppm");
    m.run();
    ASSERT_EQ(m.status(), QAQCModule::Success);
    const QCPRange range = m.plot()->yAxis->range();
    EXPECT_LT(range.lower, -30);
    EXPECT_GT(range.upper, 100);
    saveFigure(m.figures().first(), "element_check_below_zero");
}

// The check shows values and judges none: however far a measured value lies from the accepted one
// (here the group's 100 ppm against 50 ppm, +100 %), its verdict says that it does not judge rather
// than that it passed, in the window and in the report file; with no measured value beside an
// accepted one it has shown nothing, and says so.
TEST_F(ElementRmsTest, TheVerdictSaysThatTheCheckDoesNotJudge)
{
    buildSession();
    ElementRmsQAQC m;
    m.setSetting("Element", "Ca43_ppm");
    m.run();
    ASSERT_EQ(m.status(), QAQCModule::Success);
    const QString verdict = QStringLiteral("This QA/QC module does not judge the values it shows.");
    EXPECT_EQ(qaqcVerdict(m), verdict);
    EXPECT_EQ(readReport(qaqcReportDocument(m))["verdict"].toString(), verdict);
    EXPECT_EQ(QAQCModuleWidget::summaryText(m.status(), &m), verdict);

    // No material containing G holds magnesium.
    addOutput("Mg24_ppm", "Mg", {5, 6}, 2);
    ElementRmsQAQC none;
    none.setSetting("Element", "Mg24_ppm");
    none.run();
    EXPECT_EQ(none.status(), QAQCModule::Error);
    EXPECT_EQ(qaqcVerdict(none), "This QA/QC module could not show its values.");
    EXPECT_EQ(qaqcFindings(none.messages()),
              QStringList{"Nothing to show for Mg24_ppm: no accepted value of Mg for G, G_A, XG, " + kMarkup + "."});
}
