/*
 * Tests the tables and the tree that present reference materials, and the table that shows numeric
 * arrays as columns. The material tests edit through the models and compare the material's own
 * results and properties, the log entries and the rows announced. Changing or removing a value can
 * open a message box, so the fixture marks the change warning as dismissed in the settings, and
 * tests that expect a box arrange the answer before the call. The tree is tested with a manager of
 * its own, and the array table needs no fixture.
 */
#include "modeltesting.h"

#include "log/log.h"
#include "models/ostrelarraytablemodel.h"
#include "models/referencematerialmodels.h"
#include "models/referencematerialtreemodel.h"
#include "records/timeseriesdata.h"
#include "referencematerialmanager/referencematerial.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "../uitesthelpers.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDateTime>
#include <QFont>
#include <QMessageBox>
#include <QSettings>
#include <QSignalSpy>

#include <memory>
#include <stdexcept>

namespace {

// Answers the next message box: ticks its check box when asked, then clicks the button.
void answer(QMessageBox::StandardButton button, bool tick = false)
{
    // Runs later, inside the blocking call, so both arguments are captured by value. A widget that
    // is no message box is closed, since leaving it open would block the test.
    uitest::onNextModal([button, tick](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box) {
            w->close();
            return;
        }
        // The box is ticked before the click, because the click ends the dialog and its state is
        // read afterwards.
        if (tick && box->checkBox()) box->checkBox()->setChecked(true);
        box->button(button)->click();
    });
}

// A glass with three results in a fixed order: Ca in row 0, U238 in row 1 and a ratio in row 2.
// The add row follows as row 3.
class ReferenceMaterialModels : public ::testing::Test
{
public:
    void SetUp() override
    {
        // The change warning is dismissed unless a case asks for it.
        QSettings().setValue("ostrelwarnings/changerefmatwarning", 1);
        material.setProperty("Name", "Test glass");
        material.setProperty("Matrix", "Glass");
        material.addResult("Ca", 8.0, 0.2, Result::wtpc);
        material.addResult("U238", 450.0, 10.0, Result::ppm);
        material.addResult("Pb206/U238", 0.08, 0.001, Result::ratio);
    }
    // Settings outlive the process, so the mark is removed again.
    void TearDown() override { QSettings().remove("ostrelwarnings/changerefmatwarning"); }
    ReferenceMaterial material;
};

TEST_F(ReferenceMaterialModels, ValueTableShowsEditsAndAddsValues)
{
    ReferenceMaterialTableModel model;
    modeltest::CheckedModel checked(&model);
    EXPECT_EQ(model.rowCount(), 0);
    model.setReferenceMaterial(&material);
    ASSERT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.index(0, 0).data().toString(), "Ca");
    EXPECT_EQ(model.index(0, 1).data().toString(), "wtpc");
    EXPECT_EQ(model.index(2, 1).data().toString(), "") << "ratios show no units";
    EXPECT_DOUBLE_EQ(model.index(1, 2).data().toDouble(), 450.0);
    EXPECT_EQ(model.index(1, 4).data(Qt::ToolTipRole).toString(), "Remove this value");
    EXPECT_EQ(model.index(3, 0).data(Qt::ToolTipRole).toString(), "Add new value");
    EXPECT_FALSE(model.index(3, 0).data().isValid());
    EXPECT_FALSE(model.flags(model.index(3, 0)) & Qt::ItemIsEditable);
    EXPECT_TRUE(model.flags(model.index(1, 3)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.headerData(4, Qt::Horizontal).isValid());

    // Units by key, exactly.
    EXPECT_TRUE(model.setData(model.index(1, 1), "ppb"));
    EXPECT_EQ(material.results()->at(1)->units(), Result::ppb);
    EXPECT_FALSE(model.setData(model.index(1, 1), "PPM"));
    EXPECT_EQ(material.results()->at(1)->units(), Result::ppb);
    EXPECT_EQ(OvLog().entries().last()->message(), "Could not convert \"PPM\" to a Result Unit. Ref Mat data not set.");
    // Only an edit in the edit role, the default of setData(), changes a value.
    EXPECT_FALSE(model.setData(model.index(1, 2), 3.0, Qt::DisplayRole));

    // Two values of one name: the edited row is the one that changes.
    auto* second = new Result(9.0, 0.3);
    second->setName("Ca");
    second->setUnits(Result::wtpc);
    material.results()->append(second);
    // The result was appended behind the model's back. Setting the material again makes the model
    // read the list anew: four results and the add row.
    model.setReferenceMaterial(&material);
    ASSERT_EQ(model.rowCount(), 5);
    // Row 3 is the second Ca. A lookup by name would have changed row 0, which has to keep its
    // 8.0.
    ASSERT_TRUE(model.setData(model.index(3, 2), 9.5));
    EXPECT_DOUBLE_EQ(material.results()->at(3)->value(), 9.5);
    EXPECT_DOUBLE_EQ(material.results()->at(0)->value(), 8.0);

    ASSERT_TRUE(model.insertRow(model.rowCount() - 1));
    EXPECT_EQ(model.rowCount(), 6);
    EXPECT_EQ(model.index(4, 0).data().toString(), "Parameter Name..");
    EXPECT_DOUBLE_EQ(model.index(4, 3).data().toDouble(), 1.0);

    // The pasted form appends at the end and announces that row; rows beyond the add row are refused.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    EXPECT_FALSE(model.insertRow(7, "Sr", Result::ppm, 1, 1));
    // The row passed is 0, but the result goes to the end. Five results were there, so the
    // announced first row, the second argument of rowsInserted, is 5. Row 7 above was refused
    // because the add row was row 5.
    ASSERT_TRUE(model.insertRow(0, "Sr88", Result::ppm, 120.0, 4.0));
    ASSERT_EQ(inserted.size(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 5);
    EXPECT_EQ(model.index(5, 0).data().toString(), "Sr88");
}

TEST_F(ReferenceMaterialModels, RemovalAsksAndLogsTheUnits)
{
    ReferenceMaterialTableModel model;
    modeltest::CheckedModel checked(&model);
    model.setReferenceMaterial(&material);
    answer(QMessageBox::Cancel);
    EXPECT_FALSE(model.removeRow(0));
    EXPECT_EQ(material.results()->size(), 3);
    answer(QMessageBox::Ok);
    ASSERT_TRUE(model.removeRow(0));
    EXPECT_EQ(material.results()->size(), 2);
    EXPECT_EQ(OvLog().entries().last()->message(), "Removed the Ca result (8 \u00B1 0.2 wtpc) from Reference Material Test glass");
    // Two results are left, so row 2 is now the add row. No answer is arranged, as no question may
    // appear.
    EXPECT_FALSE(model.removeRow(2)) << "the add row";
}

TEST_F(ReferenceMaterialModels, ChangeWarningUntilDismissed)
{
    // Undoes the fixture's setting, so that the warning is shown in this test.
    QSettings().remove("ostrelwarnings/changerefmatwarning");
    ReferenceMaterialTableModel model;
    model.setReferenceMaterial(&material);
    QString note;
    // Ticking the box leads to a second message. Its handler is arranged inside the first one,
    // before the click that lets the edit go on and open it. Capturing by reference works because
    // both handlers run before setData() returns.
    uitest::onNextModal([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        box->checkBox()->setChecked(true);
        uitest::onNextModal([&](QWidget* second) {
            note = qobject_cast<QMessageBox*>(second)->text();
            qobject_cast<QMessageBox*>(second)->button(QMessageBox::Ok)->click();
        });
        box->button(QMessageBox::Ok)->click();
    });
    ASSERT_TRUE(model.setData(model.index(0, 2), 7.5));
    EXPECT_EQ(note, "You can reset warnings in ostrel's preferences");
    EXPECT_EQ(QSettings().value("ostrelwarnings/changerefmatwarning").toInt(), 1);
    // Dismissed: no box any more (a box left open would block the edit).
    EXPECT_TRUE(model.setData(model.index(0, 2), 7.6));
}

TEST_F(ReferenceMaterialModels, MetadataTableAndLock)
{
    material.setProperty("Description", "a glass");
    RefMatMetaTableModel model;
    modeltest::CheckedModel checked(&model);
    model.setReferenceMaterial(&material);
    ASSERT_EQ(model.rowCount(), 7);
    EXPECT_EQ(model.headerData(5, Qt::Vertical).toString(), "File Path");
    EXPECT_EQ(model.index(1, 0).data().toString(), "Glass");
    EXPECT_TRUE(model.flags(model.index(2, 0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.flags(model.index(5, 0)) & Qt::ItemIsEditable);
    EXPECT_TRUE(model.setData(model.index(2, 0), "new text"));
    EXPECT_EQ(material.property("Description").toString(), "new text");
    EXPECT_FALSE(model.setData(model.index(5, 0), "/elsewhere"));
    material.setProperty("Locked", true);
    // Locking takes effect on the flags at once, before refresh() is called, and covers the rows
    // that were editable too.
    for (int r = 0; r < 7; ++r) EXPECT_FALSE(model.flags(model.index(r, 0)) & Qt::ItemIsEditable) << r;
    model.refresh();
    EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(ReferenceMaterialModels, TreeGroupsByMatrix)
{
    ReferenceMaterialManager manager;
    // Name and matrix are set before the material is handed to the manager, so it is never
    // registered without them.
    auto make = [&](const QString& name, const QString& matrix) {
        auto* rm = new ReferenceMaterial;
        rm->setProperty("Name", name);
        rm->setProperty("Matrix", matrix);
        manager.addReferenceMaterial(rm);
        return rm;
    };
    // Names that sort after every shipped material, so the two groups come last in that order.
    make("zz A1", "Matrix A");
    auto* b1 = make("zz B1", "Matrix B");
    make("zz C1", "Matrix A");
    ReferenceMaterialTreeModel model(&manager);
    modeltest::CheckedModel checked(&model);
    // Finds a top-level row by its matrix text; an unknown matrix gives an invalid index, which
    // the assertion below catches.
    auto group = [&](const QString& matrix) {
        for (int r = 0; r < model.rowCount(); ++r)
            if (model.index(r, 0).data().toString() == matrix) return model.index(r, 0);
        return QModelIndex();
    };
    const QModelIndex a = group("Matrix A");
    const QModelIndex b = group("Matrix B");
    ASSERT_TRUE(a.isValid() && b.isValid());
    // The groups follow their first material: zz A1 comes before zz B1. zz C1 sorts after both but
    // joins the group of Matrix A that already exists.
    EXPECT_LT(a.row(), b.row());
    ASSERT_EQ(model.rowCount(a), 2);
    EXPECT_EQ(model.index(0, 0, a).data().toString(), "zz A1");
    EXPECT_EQ(model.index(1, 0, a).data().toString(), "zz C1");
    EXPECT_EQ(model.index(0, 0, b).data().toString(), "zz B1");
    EXPECT_EQ(a.data(Qt::FontRole).value<QFont>().weight(), 75);
    EXPECT_FALSE(model.index(0, 0, a).data(Qt::FontRole).isValid());
    EXPECT_EQ(model.rowCount(model.index(0, 0, a)), 0);
    EXPECT_FALSE(model.parent(b).isValid());
    // The parent computed for a child has to equal the index the top level hands out, or views
    // would lose the branch.
    EXPECT_EQ(model.parent(model.index(0, 0, b)), b);
    EXPECT_EQ(model.referenceMaterial(model.index(0, 0, b)), b1);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Name");
    const int groups = model.rowCount();

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    b1->setProperty("Name", "zz B2");
    // Exactly one notification, and its first index is the renamed material's row, not that of its
    // group.
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().data().toString(), "zz B2");
    model.setFilter("anything");
    // The filter text leaves the number of groups as it was.
    EXPECT_EQ(model.rowCount(), groups);
}

TEST(ArrayTable, ColumnsRowsAndDates)
{
    OstrelArrayTableModel model;
    modeltest::CheckedModel checked(&model);
    // 2024-03-01 10:00:00 UTC plus 12.9 ms: truncated to 012.
    const double t0 = 1709287200.0129;
    // Five times against three values, so the columns differ in length. The row count follows the
    // longer one.
    auto time = QSharedPointer<OstrelArray>::create(OstrelArray{t0, t0 + 1, t0 + 2, t0 + 3, t0 + 4});
    auto values = QSharedPointer<OstrelArray>::create(OstrelArray{1.5, 2.5, 3.5});
    TimeSeriesData channel("U238", TimeSeriesData::tsInput, time, values);
    model.appendTimeSeries(&channel);
    ASSERT_EQ(model.columnCount(), 2);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "U238_time");
    EXPECT_EQ(model.rowCount(), 5);
    // 12.9 ms is cut to 12, where rounding would show .013. The expected text is built with the
    // same local time conversion, so the time zone of the machine doesn't matter.
    EXPECT_EQ(model.index(0, 0).data().toString(),
              QDateTime::fromMSecsSinceEpoch(qint64(1709287200012)).toString("yyyy-MM-dd hh:mm:ss.zzz"));
    EXPECT_TRUE(model.index(0, 0).data().toString().endsWith(".012"));
    EXPECT_DOUBLE_EQ(model.index(2, 1).data().toDouble(), 3.5);
    EXPECT_FALSE(model.index(4, 1).data().isValid()) << "below the end of the shorter column";
    EXPECT_FALSE(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);

    model.appendArray("again", values);
    // Two names for three arrays. The column count of 3 afterwards shows that the call threw
    // before adding any of them.
    EXPECT_THROW(model.appendArrays({"a", "b"}, {values, values, values}), std::runtime_error);
    EXPECT_EQ(model.columnCount(), 3);
    // Removal goes by the array and not by the column name. The same array was added as the
    // channel's values and as "again", so both columns go and 3 becomes 1.
    model.removeArray(values);
    EXPECT_EQ(model.columnCount(), 1);
    EXPECT_EQ(model.index(0, 0).data().toDouble(), t0) << "one column shows plain numbers";
    model.clear();
    EXPECT_EQ(model.rowCount(), 0);
}

} // namespace
