// The settings panels of the classic trace-element scheme, by their differences from the newer
// scheme's: one element per row from a plain menu, a table that follows the selections at once, no
// ratio options, and a mask box that follows only the user's click.

#include "paneltest.h"

#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QTest>

using namespace tracetest;
using namespace paneltest;

namespace {

const QString kName = QStringLiteral("Trace Elements");
const QString kValue = QStringLiteral("Internal value");
const QString kUnits = QStringLiteral("Internal units");

class ClassicPanelTest : public PanelTest
{
protected:
    DataReductionScheme* build()
    {
        DataReductionScheme* s = scheme(kName);
        changed = std::make_unique<QSignalSpy>(s, &DataReductionScheme::settingsChanged);
        before = s->settings();
        panel.reset(s->settingsWidget());
        panel->resize(1100, 600);
        return s;
    }
    QString cell(int row, int column) const { return sourceOf("internalTable")->index(row, column).data().toString(); }

    std::unique_ptr<QSignalSpy> changed;
    QVariantMap before;
};

} // namespace

TEST_F(ClassicPanelTest, PanelDiffersFromTheNewerOneAsItShould)
{
    buildHandSession();
    DataReductionScheme* s = build();
    EXPECT_EQ(s->settings(), before);
    EXPECT_EQ(changed->count(), 0);
    EXPECT_EQ(child<QToolButton>("internalElementButton")->text(), QStringLiteral("Element "));
    EXPECT_EQ(child<QGroupBox>("groupBox_5")->title(), QStringLiteral("Index"));
    EXPECT_EQ(child<QLabel>("label_5")->text(), QStringLiteral("Channel"));
    EXPECT_EQ(panel->findChild<QWidget*>(QStringLiteral("useRatiosCheckBox")), nullptr);
    EXPECT_EQ(panel->findChild<QWidget*>(QStringLiteral("preserveCheckBox")), nullptr);
    EXPECT_EQ(sourceOf("internalTable")->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Element"));
    // The element menu lists every input channel, the total beam too, without check boxes.
    QStringList entries;
    for (QAction* a : child<QMenu>("elementsMenu")->actions()) entries << a->text();
    EXPECT_EQ(entries, (QStringList{"Ca43", "Sr88", "TotalBeam"}));
    EXPECT_TRUE(panel->findChildren<QCheckBox*>().isEmpty());
    panel->show();
    ostreltest::processEvents();
    screenshot(panel.get(), QStringLiteral("trace_classic_panel"));
}

TEST_F(ClassicPanelTest, ElementMenuWritesTheShownRowsWhenNoneIsSelected)
{
    HandSession h = buildHandSession();
    auto extra = addSelection(h.samples, {"S2", 90, 95});
    build();
    // Of RM1, RM2, S1 and S2 the filter shows the two samples.
    child<QLineEdit>("filterIS")->setText(QStringLiteral("S"));
    ASSERT_EQ(proxyOf("internalTable")->rowCount(), 2);
    menuAction("elementsMenu", QStringLiteral("Sr88"))->trigger();
    EXPECT_EQ(h.sample->property("Internal element").toString(), QStringLiteral("Sr88"));
    EXPECT_EQ(extra->property("Internal element").toString(), QStringLiteral("Sr88"));
    EXPECT_EQ(h.rmSelections.first()->property("Internal element").toString(), QStringLiteral("Ca43"));

    // With a row selected only that row.
    child<QLineEdit>("filterIS")->clear();
    selectRows("internalTable", {0});
    menuAction("elementsMenu", QStringLiteral("TotalBeam"))->trigger();
    EXPECT_EQ(h.rmSelections.first()->property("Internal element").toString(), QStringLiteral("TotalBeam"));
    EXPECT_EQ(h.rmSelections.at(1)->property("Internal element").toString(), QStringLiteral("Ca43"));
}

TEST_F(ClassicPanelTest, OneElementGivesTheValue)
{
    HandSession h = buildHandSession();
    build();
    QAbstractItemModel* m = sourceOf("internalTable");
    h.sample->setProperty(QStringLiteral("Ca"), 12.0);
    struct Case {
        const char* name;
        int row;
        QVariant unitsBefore;
        QString element;
        double value;
        QString units;
    };
    const Case cases[] = {
        // Only the first element counts: the Ca value of RM_A (10 wt%), not the sum with Mg.
        {"material, first element only", 0, "wtpc", "Ca43,Mg24", 10.0, "wtpc"},
        {"material in ppm", 1, "ppm", "Ca44", 100000.0, "ppm"},
        {"sample property", 2, QVariant(), "Ca44", 12.0, "wtpc"},
        {"no letters", 2, QVariant(), "123", 0.0, "wtpc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QSharedPointer<Selection> sel = c.row < 2 ? h.rmSelections.at(c.row) : h.sample;
        sel->setProperty(kUnits, c.unitsBefore);
        ASSERT_TRUE(m->setData(m->index(c.row, 2), c.element, Qt::EditRole));
        EXPECT_DOUBLE_EQ(sel->property(kValue).toDouble(), c.value);
        EXPECT_EQ(sel->property(kUnits).toString(), c.units);
    }
    // The classic table has no selection role.
    EXPECT_FALSE(m->index(0, 0).data(Qt::UserRole).isValid());
}

TEST_F(ClassicPanelTest, TableFollowsTheSelectionsAtOnceAndRefusesStaleRows)
{
    HandSession h = buildHandSession();
    build();
    QAbstractItemModel* m = sourceOf("internalTable");
    ASSERT_EQ(m->rowCount(), 3);
    QSignalSpy resets(m, &QAbstractItemModel::modelReset);
    auto extra = addSelection(h.samples, {"S2", 90, 95});
    ostreltest::processEvents();
    EXPECT_EQ(m->rowCount(), 4);
    EXPECT_GE(resets.count(), 1);
    EXPECT_EQ(table("internalTable")->model()->rowCount(), 4);

    // Added without a word to anyone, it is listed all the same.
    auto silent = QSharedPointer<Selection>::create(h.samples, kT0 + 96.0, kT0 + 97.0);
    silent->setName(QStringLiteral("S3"));
    h.samples->addSelection(silent, true);
    EXPECT_EQ(m->rowCount(), 5);
    EXPECT_EQ(m->index(4, 1).data().toString(), QStringLiteral("S3"));
    h.samples->removeSelection(silent, true);
    EXPECT_EQ(m->rowCount(), 4);

    // refresh() repaints the whole table.
    QSignalSpy changes(m, &QAbstractItemModel::dataChanged);
    QMetaObject::invokeMethod(m, "refresh");
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.first().at(1).toModelIndex().row(), 3);
    EXPECT_EQ(changes.first().at(1).toModelIndex().column(), 4);

    // An index kept from before a selection went answers nothing and takes no edit.
    const QModelIndex last = m->index(3, 2);
    h.samples->removeSelection(extra);
    EXPECT_EQ(m->rowCount(), 3);
    EXPECT_FALSE(m->data(last).isValid());
    EXPECT_FALSE(m->setData(last, QStringLiteral("Ca43"), Qt::EditRole));
}

TEST_F(ClassicPanelTest, MaskBoxFollowsTheClickOnly)
{
    buildHandSession();
    DataReductionScheme* s = build();
    auto* mask = child<QGroupBox>("maskGroupBox");
    // Checked from code: the controls stay disabled and nothing is stored.
    mask->setChecked(true);
    EXPECT_FALSE(child<QWidget>("maskChannel")->isEnabled());
    EXPECT_FALSE(s->settings().value("MaskResults").toBool());
    mask->setChecked(false);
    // Clicked: enabled and stored, and the page is told.
    panel->show();
    ostreltest::processEvents();
    const QPoint box(mask->style()->pixelMetric(QStyle::PM_IndicatorWidth) / 2 + 2, 8);
    QTest::mouseClick(mask, Qt::LeftButton, Qt::NoModifier, box);
    if (!mask->isChecked()) emit mask->clicked(true);
    EXPECT_TRUE(child<QWidget>("maskChannel")->isEnabled());
    EXPECT_TRUE(child<QWidget>("maskMethodComboBox")->isEnabled());
    EXPECT_TRUE(s->settings().value("MaskResults").toBool());
    EXPECT_GE(changed->count(), 1);
}

TEST_F(ClassicPanelTest, TemplatePanelMaskFollowsTheClickOnly)
{
    buildHandSession();
    DataReductionScheme* s = scheme(kName);
    panel.reset(s->PTsettingsWidget());
    auto* mask = child<QGroupBox>("maskGroupBox");
    mask->setChecked(true);
    EXPECT_FALSE(child<QWidget>("maskCutoff")->isEnabled());
    EXPECT_FALSE(s->settings().value("MaskResults").toBool());
    emit mask->clicked(true);
    EXPECT_TRUE(child<QWidget>("maskCutoff")->isEnabled());
    EXPECT_TRUE(s->settings().value("MaskResults").toBool());
    // The classic settings have no ratio keys, and the template panel writes none.
    EXPECT_FALSE(s->settings().contains("UseRatios"));
    EXPECT_FALSE(s->settings().contains("Preserve"));
    child<QToolButton>("addRMExceptionButton")->click();
    EXPECT_TRUE(s->settings().value("exceptions").toMap().contains("<channel name>"));
    panel->resize(900, 600);
    screenshot(panel.get(), QStringLiteral("trace_classic_template_panel"));
}
