// The internal-standards table of the newer scheme's panel: the model's derivation of values from
// elements and units, Delete, Copy and Paste, the Elements, Value and Units buttons, and the import of
// internal-standard files.

#include "paneltest.h"
#include "hangguard.h"
#include "filedialogs.h"
#include "log/log.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace tracetest;
using namespace paneltest;

namespace {

const QString kName = QStringLiteral("Trace Elements Next");
const QString kElement = QStringLiteral("Internal element");
const QString kValue = QStringLiteral("Internal value");
const QString kUnits = QStringLiteral("Internal units");

// Rows of the hand session: RM1, RM2 (group RM_A) and S1 (group Sample).
enum Row { RM1 = 0, RM2 = 1, S1 = 2 };

class InternalStandardsTest : public PanelTest
{
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        h = buildHandSession();
        s = scheme(kName);
        panel.reset(s->settingsWidget());
        panel->resize(1200, 600);
        model = sourceOf("internalTable");
        ASSERT_EQ(model->rowCount(), 3);
    }

    QSharedPointer<Selection> selectionOf(int row) const
    {
        return model->index(row, 0).data(Qt::UserRole).value<QSharedPointer<Selection>>();
    }
    QString cell(int row, int column) const { return model->index(row, column).data().toString(); }
    bool write(int row, int column, const QVariant& v) { return model->setData(model->index(row, column), v, Qt::EditRole); }

    HandSession h;
    DataReductionScheme* s = nullptr;
    QAbstractItemModel* model = nullptr;
};

} // namespace

TEST_F(InternalStandardsTest, ModelShowsTheSelectionsOfMaterialAndSampleGroups)
{
    const QStringList headers{"Group", "Selection", "Elements", "Value", "Units"};
    for (int c = 0; c < 5; ++c) EXPECT_EQ(model->headerData(c, Qt::Horizontal).toString(), headers.at(c));
    EXPECT_FALSE(model->headerData(5, Qt::Horizontal).isValid());
    EXPECT_EQ(cell(RM1, 0), QStringLiteral("RM_A"));
    EXPECT_EQ(cell(S1, 1), QStringLiteral("S1"));
    EXPECT_EQ(cell(S1, 2), QStringLiteral("Ca43"));
    EXPECT_EQ(selectionOf(S1), h.sample);
    EXPECT_FALSE(model->index(S1, 0).data(Qt::ToolTipRole).isValid());
    EXPECT_FALSE(model->index(S1, 5).data().isValid());
    EXPECT_FALSE(model->flags(model->index(S1, 0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model->flags(model->index(S1, 1)) & Qt::ItemIsEditable);
    for (int c = 2; c < 5; ++c) EXPECT_TRUE(model->flags(model->index(S1, c)) & Qt::ItemIsEditable);
    EXPECT_FALSE(write(S1, 0, QStringLiteral("x")));
    EXPECT_FALSE(write(S1, 1, QStringLiteral("x")));
    EXPECT_EQ(h.sample->name(), QStringLiteral("S1"));
}

TEST_F(InternalStandardsTest, ElementsGiveTheValueOfTheMaterialOrOfTheSelection)
{
    // RM_A: Ca 10 wtpc, Sr 100 ppm. Sample properties are wt%, as an internal-standard file gives them.
    struct Case {
        const char* name;
        int row;
        QVariant unitsBefore;
        QVariant valueBefore;
        QString elements;
        double value;
        QString units;
    };
    const Case cases[] = {
        {"material, wtpc", RM1, "wtpc", 1.0, "Ca43", 10.0, "wtpc"},
        {"material, ppm", RM1, "ppm", 1.0, "Ca43", 100000.0, "ppm"},
        // 10 wt% + 100 ppm = 10.01 wt%.
        {"material, two elements summed", RM1, "wtpc", 1.0, "Ca43,Sr88", 10.01, "wtpc"},
        // RM_A has no Mg: only the elements change.
        {"material lacks an element", RM2, "ppm", 7.0, "Ca43,Mg24", 7.0, "ppm"},
        {"sample property, no units", S1, QVariant(), 1.0, "Ca43", 12.0, "wtpc"},
        {"sample property in ppm", S1, "ppm", 1.0, "Ca43", 120000.0, "ppm"},
        {"sample without the element", S1, "wtpc", 1.0, "Zr90", 0.0, "wtpc"},
        // The element is the first run of letters of each item.
        {"mass before the symbol", S1, "wtpc", 1.0, "43Ca", 12.0, "wtpc"},
        {"total beam names no element", S1, "wtpc", 1.0, "TotalBeam", 0.0, "wtpc"},
    };
    h.sample->setProperty(QStringLiteral("Ca"), 12.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QSharedPointer<Selection> sel = selectionOf(c.row);
        sel->setProperty(kElement, QString());
        sel->setProperty(kUnits, c.unitsBefore);
        sel->setProperty(kValue, c.valueBefore);
        QSignalSpy changes(model, &QAbstractItemModel::dataChanged);
        ASSERT_TRUE(write(c.row, 2, c.elements));
        EXPECT_EQ(sel->property(kElement).toString(), c.elements);
        EXPECT_NEAR(sel->property(kValue).toDouble(), c.value, 1e-9 * std::max(1.0, c.value));
        EXPECT_EQ(sel->property(kUnits).toString(), c.units);
        // The row's value and units are shown anew at once.
        ASSERT_GE(changes.count(), 1);
        EXPECT_EQ(changes.first().at(1).toModelIndex().column(), 4);
        // The same text again is no change.
        EXPECT_FALSE(write(c.row, 2, c.elements));
    }
}

TEST_F(InternalStandardsTest, UnitsConvertTheValueAndValuesAreNumbers)
{
    struct Case {
        const char* name;
        QVariant value;
        QVariant units;
        QString newUnits;
        QVariant expectedValue;
    };
    const Case cases[] = {
        {"wtpc to ppm", 5.0, "wtpc", "ppm", 50000.0},
        {"ppm to ppb", 2.0, "ppm", "ppb", 2000.0},
        {"no value: only the units", QVariant(), "wtpc", "ppm", QVariant()},
        // Clearing or mistyping the units keeps the number.
        {"cleared units", 5.0, "wtpc", "", 5.0},
        {"unknown units", 5.0, "wtpc", "percent", 5.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.sample->setProperty(kValue, c.value);
        h.sample->setProperty(kUnits, c.units);
        ASSERT_TRUE(write(S1, 4, c.newUnits));
        EXPECT_EQ(h.sample->property(kUnits), QVariant(c.newUnits));
        if (c.expectedValue.isValid()) {
            EXPECT_DOUBLE_EQ(h.sample->property(kValue).toDouble(), c.expectedValue.toDouble());
        } else {
            EXPECT_FALSE(h.sample->property(kValue).isValid());
        }
    }

    h.sample->setProperty(kValue, 5.0);
    EXPECT_TRUE(write(S1, 3, QStringLiteral("7.5")));
    EXPECT_EQ(h.sample->property(kValue).userType(), int(QMetaType::Double));
    EXPECT_DOUBLE_EQ(h.sample->property(kValue).toDouble(), 7.5);
    EXPECT_FALSE(write(S1, 3, QStringLiteral("seven")));
    EXPECT_DOUBLE_EQ(h.sample->property(kValue).toDouble(), 7.5);
    EXPECT_TRUE(write(S1, 3, 1250.0));
    EXPECT_DOUBLE_EQ(h.sample->property(kValue).toDouble(), 1250.0);

    // A converted value shows six significant digits and keeps every digit for editing.
    h.sample->setProperty(kValue, 8.147532857);
    EXPECT_EQ(cell(S1, 3), QStringLiteral("8.14753"));
    EXPECT_DOUBLE_EQ(model->index(S1, 3).data(Qt::EditRole).toDouble(), 8.147532857);
    h.sample->setProperty(kValue, 40.04);
    EXPECT_EQ(cell(S1, 3), QStringLiteral("40.04")) << "a typed value reads as typed";
}

TEST_F(InternalStandardsTest, DeleteCopyAndPasteKeys)
{
    QTableView* view = table("internalTable");
    panel->show();
    ostreltest::processEvents();

    // Copy of rows 1 and 2: two lines of five texts, each ending with a line break.
    view->selectionModel()->select(QItemSelection(view->model()->index(RM2, 0), view->model()->index(S1, 4)),
                                   QItemSelectionModel::ClearAndSelect);
    QApplication::clipboard()->clear();
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(),
              QStringLiteral("RM_A\tRM2\tCa43\t10\twt%\nSample\tS1\tCa43\t5\twt%\n"));

    // Paste from the whole selected rows: the anchor is column 0, so the names are refused and the
    // last three texts land; a third line falls past the last row; cells past column 4 are dropped.
    // The value is the pasted one in the pasted units (written after them, so never converted).
    selectRows("internalTable", {RM2});
    QApplication::clipboard()->setText(QStringLiteral("X\tY\tSr88\t2\tppm\textra\r\nA\tB\tCa43\t3\twtpc\nC\tD\tMg24\t4\tppb\n"));
    QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(cell(RM2, 1), QStringLiteral("RM2"));
    EXPECT_EQ(cell(RM2, 2), QStringLiteral("Sr88"));
    EXPECT_EQ(cell(RM2, 3), QStringLiteral("2"));
    EXPECT_EQ(cell(RM2, 4), QStringLiteral("ppm"));
    EXPECT_EQ(cell(S1, 2), QStringLiteral("Ca43"));
    EXPECT_EQ(cell(S1, 3), QStringLiteral("3"));
    EXPECT_EQ(cell(S1, 4), QStringLiteral("wt%"));
    EXPECT_EQ(h.sample->property(kUnits).toString(), QStringLiteral("wtpc"));
    EXPECT_EQ(cell(RM1, 2), QStringLiteral("Ca43"));

    // A value that is no number is refused; the row keeps its value.
    selectRows("internalTable", {S1});
    view->setCurrentIndex(view->model()->index(S1, 3));
    view->selectionModel()->select(view->model()->index(S1, 3), QItemSelectionModel::ClearAndSelect);
    QApplication::clipboard()->setText(QStringLiteral("lots\n"));
    QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(h.sample->property(kValue).toDouble(), 3.0);

    // Delete with two whole rows selected clears elements, values and units, never the names.
    selectRows("internalTable", {RM1, S1});
    QTest::keyClick(view, Qt::Key_Delete);
    for (int row : {int(RM1), int(S1)}) {
        SCOPED_TRACE(row);
        EXPECT_EQ(cell(row, 2), QString());
        EXPECT_EQ(cell(row, 3), QString());
        EXPECT_EQ(cell(row, 4), QString());
        EXPECT_FALSE(cell(row, 1).isEmpty());
    }
    EXPECT_EQ(cell(RM2, 2), QStringLiteral("Sr88"));

    // With nothing selected no key does anything, and arrows do not move the current cell.
    view->selectionModel()->clearSelection();
    const QModelIndex currentBefore = view->currentIndex();
    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_EQ(view->currentIndex(), currentBefore);
    QApplication::clipboard()->setText(QStringLiteral("a\tb\tCa43\n"));
    QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(cell(RM1, 2), QString());
}

// A spreadsheet copies a cell holding a tab or a line break quoted: it is one cell, and the cells after
// it land in their own columns.
TEST_F(InternalStandardsTest, APastedQuotedCellHoldingATabIsOneCell)
{
    QTableView* view = table("internalTable");
    panel->show();
    ostreltest::processEvents();
    selectRows("internalTable", {RM2});
    QApplication::clipboard()->setText(QStringLiteral("\"X\tY\"\t\"two\r\nlines\"\tSr88\t\"2\"\tppm\r\n"));
    QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(cell(RM2, 2), QStringLiteral("Sr88"));
    EXPECT_EQ(cell(RM2, 3), QStringLiteral("2"));
    EXPECT_EQ(cell(RM2, 4), QStringLiteral("ppm"));
    EXPECT_EQ(cell(S1, 2), QStringLiteral("Ca43")) << "one row pasted, the next left alone";
}

TEST_F(InternalStandardsTest, AHugePasteEndsAtTheLastRow)
{
    QTableView* view = table("internalTable");
    selectRows("internalTable", {RM1});
    // 10 MB of lines: only three rows exist to write, so the paste stops at once.
    QString text;
    text.reserve(10 * 1024 * 1024 + 64);
    const QString line = QStringLiteral("g\ts\tCa43\t1\twtpc\r\n");
    while (text.size() < 10 * 1024 * 1024) text += line;
    QApplication::clipboard()->setText(text);
    QElapsedTimer timer;
    timer.start();
    {
        ostreltest::HangGuard guard(10000, "paste of 10 MB");
        QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
    }
    EXPECT_LT(timer.elapsed(), 3000);
    for (int row : {int(RM1), int(RM2), int(S1)}) {
        EXPECT_EQ(cell(row, 4), QStringLiteral("wt%"));
        EXPECT_DOUBLE_EQ(selectionOf(row)->property(kValue).toDouble(), 1.0);
    }
}

TEST_F(InternalStandardsTest, ElementsMenuEditsTheSelectedRows)
{
    addInput(QStringLiteral("Si29"), fixtureTime(), countsOf({1, 1, 2, 3}), "Si", "29");
    panel.reset(s->settingsWidget());
    model = sourceOf("internalTable");
    EXPECT_EQ(child<QToolButton>("internalElementButton")->text(), QStringLiteral("Elements "));
    auto* menu = child<QMenu>("elementsMenu");
    auto* ca = child<QCheckBox>("elementCheckBox_Ca43");
    auto* si = child<QCheckBox>("elementCheckBox_Si29");
    EXPECT_EQ(panel->findChild<QCheckBox*>(QStringLiteral("elementCheckBox_TotalBeam")), nullptr);
    EXPECT_EQ(ca->styleSheet(), QStringLiteral("QCheckBox { padding-left: 5px; margin: 3px; min-width:75px; }"));

    // Opening the menu marks the elements of the selected row.
    h.sample->setProperty(kElement, QStringLiteral("Ca43,Si29"));
    selectRows("internalTable", {S1});
    emit menu->aboutToShow();
    EXPECT_TRUE(ca->isChecked());
    EXPECT_TRUE(si->isChecked());

    ca->click();
    EXPECT_EQ(cell(S1, 2), QStringLiteral("Si29"));
    ca->click();
    EXPECT_EQ(cell(S1, 2), QStringLiteral("Si29,Ca43"));

    // An empty row: the empty entry goes, the element alone stays.
    h.rmSelections.first()->setProperty(kElement, QString());
    selectRows("internalTable", {RM1});
    emit menu->aboutToShow();
    EXPECT_FALSE(ca->isChecked());
    ca->click();
    EXPECT_EQ(cell(RM1, 2), QStringLiteral("Ca43"));

    // Select all leaves the total beam out; select none empties the rows.
    selectRows("internalTable", {RM1, RM2});
    child<QToolButton>("selectAllButton")->click();
    EXPECT_EQ(cell(RM1, 2), QStringLiteral("Ca43,Sr88,Si29"));
    EXPECT_EQ(cell(RM2, 2), QStringLiteral("Ca43,Sr88,Si29"));
    EXPECT_TRUE(si->isChecked());
    child<QToolButton>("selectNoneButton")->click();
    EXPECT_EQ(cell(RM1, 2), QString());
    EXPECT_FALSE(ca->isChecked());

    // Nothing selected: the boxes change, the rows do not.
    table("internalTable")->selectionModel()->clearSelection();
    child<QToolButton>("selectAllButton")->click();
    EXPECT_EQ(cell(RM1, 2), QString());
    EXPECT_EQ(cell(S1, 2), QStringLiteral("Si29,Ca43"));
}

TEST_F(InternalStandardsTest, ValuePopUpWritesTheSelectedOrTheShownRows)
{
    auto* button = child<QToolButton>("internalValueButton");
    panel->show();
    struct Case {
        const char* name;
        QString filter;
        QList<int> selected;
        QString typed;
        bool accept;
        QList<int> written;
    };
    const Case cases[] = {
        {"selected rows, even with others hidden", "RM", {0}, "1.2e1", true, {RM1}},
        {"no selection: the rows shown", "RM", {}, "25", true, {RM1, RM2}},
        {"more than all of the material (100 wt%) is refused", "RM", {}, "400000", true, {}},
        {"letters write nothing", "", {}, "abc", true, {}},
        {"rejected writes nothing", "", {}, "99", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int r : {int(RM1), int(RM2), int(S1)}) selectionOf(r)->setProperty(kValue, -1.0);
        child<QLineEdit>("filterIS")->setText(c.filter);
        selectRows("internalTable", c.selected);
        const QString typed = c.typed;
        const bool accept = c.accept;
        onNext<QDialog>([typed, accept](QDialog* w) {
            auto* edit = w->findChild<QLineEdit*>(QStringLiteral("valueEdit"));
            if (!edit) {
                ADD_FAILURE() << "no value pop-up";
                w->close();
                return;
            }
            edit->setText(typed);
            w->findChild<QToolButton*>(QLatin1String(accept ? "acceptButton" : "rejectButton"))->click();
        });
        button->click();
        const double value = c.typed.toDouble();
        for (int r : {int(RM1), int(RM2), int(S1)}) {
            SCOPED_TRACE(r);
            EXPECT_DOUBLE_EQ(selectionOf(r)->property(kValue).toDouble(), c.written.contains(r) ? value : -1.0);
        }
    }
}

TEST_F(InternalStandardsTest, UnitsMenuStoresTheKeyText)
{
    const QList<QAction*> keys = child<QMenu>("unitsMenu")->actions();
    ASSERT_EQ(keys.size(), 4);
    // Shown by name, stored as the key.
    EXPECT_EQ(keys.at(0)->text(), QStringLiteral("ppm"));
    EXPECT_EQ(keys.at(3)->text(), QStringLiteral("wt% oxide"));
    EXPECT_EQ(keys.at(3)->data().toString(), QStringLiteral("wtpc_oxide"));
    selectRows("internalTable", {S1});
    menuAction("unitsMenu", QStringLiteral("ppm"))->trigger();
    // 5 wtpc is 50 000 ppm; the units are kept as text, as runs read them.
    EXPECT_EQ(h.sample->property(kUnits).userType(), int(QMetaType::QString));
    EXPECT_EQ(h.sample->property(kUnits).toString(), QStringLiteral("ppm"));
    EXPECT_DOUBLE_EQ(h.sample->property(kValue).toDouble(), 50000.0);
    EXPECT_EQ(cell(RM1, 4), QStringLiteral("wt%"));

    table("internalTable")->selectionModel()->clearSelection();
    menuAction("unitsMenu", QStringLiteral("wt%"))->trigger();
    for (int r : {int(RM1), int(RM2), int(S1)}) EXPECT_EQ(cell(r, 4), QStringLiteral("wt%"));
    EXPECT_DOUBLE_EQ(h.sample->property(kValue).toDouble(), 5.0);
}

namespace {

struct ImportCase
{
    const char* name;
    const char* file;
    QByteArray content;
    QString message;
};

} // namespace

TEST_F(InternalStandardsTest, ImportedFilesAreCountedAndReported)
{
    QTemporaryDir dir;
    const QString none = QStringLiteral("Ostrel was unable to match any selections using the specified file.");
    QByteArray big = "Name\tCa\n";
    for (int i = 0; i < 100000; ++i) big += "X" + QByteArray::number(i) + "\t1\n";
    big += "S1\t12\n";
    const ImportCase cases[] = {
        {"selection by name", "is.csv", "Name,Ca,Si\nS1,12,20\nGone,1,1\n",
         QStringLiteral("Internal standard data were imported for 1 selections and 2 elements.\n\n"
                        "Could not match IS values for 1 selections.")},
        {"line ends of Windows", "crlf.csv", "Name,Ca\r\nS1,12\r\n",
         QStringLiteral("Internal standard data were imported for 1 selections and 1 elements.\n\n"
                        "Could not match IS values for 0 selections.")},
        // The group's name matches: its selections count as matched.
        {"whole group", "group.txt", "Name\tCa\nSample\t12\n",
         QStringLiteral("Internal standard data were imported for 1 selections and 1 elements.\n\n"
                        "Could not match IS values for 0 selections.")},
        {"empty file", "empty.csv", "", none},
        {"binary", "binary.csv", QByteArray("\x00\x01\xff\xfe,\x00\n\x13\x37", 10), none},
        {"no element columns", "noelements.csv", "Name,Foo,Bar\nS1,3,4\n", none},
        {"names are no patterns", "pattern.csv", "Name,Ca\nS.*,12\n(S1,3\n", none},
        {"duplicate names", "dupes.csv", "Name,Ca\nS1,12\nS1,12\n",
         QStringLiteral("Internal standard data were imported for 2 selections and 1 elements.\n\n"
                        "Could not match IS values for 0 selections.")},
        {"100 000 lines", "big.txt", big,
         QStringLiteral("Internal standard data were imported for 1 selections and 1 elements.\n\n"
                        "Could not match IS values for 100000 selections.")},
    };
    auto* button = child<QToolButton>("importValuesButton");
    for (const ImportCase& c : cases) {
        SCOPED_TRACE(c.name);
        h.sample->setProperty(QStringLiteral("Ca"), QVariant());
        h.sample->setProperty(kValue, 5.0);
        h.sample->setProperty(kUnits, QStringLiteral("wtpc"));
        const QString path = dir.filePath(QString::fromLatin1(c.file));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.content);
        f.close();
        auto text = std::make_shared<QString>();
        auto title = std::make_shared<QString>();
        onNext<QFileDialog>([path, text, title](QFileDialog* dialog) {
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Open IS file"));
            answerNextMessage(text, title);
            ostreltest::typeIntoFileDialog(dialog, path);
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        });
        {
            ostreltest::HangGuard guard(120000, c.name);
            button->click();
        }
        EXPECT_EQ(*text, c.message);
        EXPECT_EQ(*title, QStringLiteral("Internal standards"));
        // A file that gave S1 its Ca: the row with Ca43 takes the value at once.
        if (c.message != none) {
            EXPECT_DOUBLE_EQ(h.sample->property(kValue).toDouble(), 12.0);
        }
    }

    // Cancelled: nothing imported.
    auto text = std::make_shared<QString>();
    answerNextFileDialog(QString(), text);
    button->click();
    EXPECT_EQ(*text, QStringLiteral("Ostrel was unable to import any IS data from the specified file."));
}

TEST_F(InternalStandardsTest, RefreshAfterAnImportDerivesOnlyTheRowsShownWhoseElementCame)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("is.csv"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Name,Ca,Mg\nS1,12,2\n");
    f.close();
    // RM1 names Mg, which RM_A lacks: its value cannot be derived and is kept. RM2 names Zr, which was
    // not imported. S1 is hidden by the filter.
    h.rmSelections.at(0)->setProperty(kElement, QStringLiteral("Mg24"));
    h.rmSelections.at(0)->setProperty(kValue, 7.0);
    h.rmSelections.at(1)->setProperty(kElement, QStringLiteral("Zr90"));
    h.rmSelections.at(1)->setProperty(kValue, 8.0);
    child<QLineEdit>("filterIS")->setText(QStringLiteral("RM"));
    auto text = std::make_shared<QString>();
    answerNextFileDialog(path, text);
    child<QToolButton>("importValuesButton")->click();
    EXPECT_TRUE(text->startsWith(QStringLiteral("Internal standard data were imported for 1 selections")));
    EXPECT_DOUBLE_EQ(h.rmSelections.at(0)->property(kValue).toDouble(), 7.0);
    EXPECT_DOUBLE_EQ(h.rmSelections.at(1)->property(kValue).toDouble(), 8.0);
    // Hidden by the filter: not derived although its Ca arrived.
    EXPECT_DOUBLE_EQ(h.sample->property(kValue).toDouble(), 5.0);
    EXPECT_DOUBLE_EQ(h.sample->property(QStringLiteral("Ca")).toDouble(), 12.0);

    // Shown again, a second import derives it.
    child<QLineEdit>("filterIS")->clear();
    answerNextFileDialog(path, text);
    child<QToolButton>("importValuesButton")->click();
    EXPECT_DOUBLE_EQ(h.sample->property(kValue).toDouble(), 12.0);
}

TEST_F(InternalStandardsTest, ASampleElementGivesMaterialRowsWithoutOneTheirAcceptedValue)
{
    // RM_A: Ca 10 wt%, no Mg. RM1 has no internal standard yet; RM2 keeps the one it has.
    selectionOf(RM1)->setProperty(kElement, QString());
    selectionOf(RM1)->setProperty(kValue, QVariant());
    selectionOf(RM1)->setProperty(kUnits, QStringLiteral("wtpc"));
    selectionOf(RM2)->setProperty(kElement, QStringLiteral("Sr88"));
    selectionOf(RM2)->setProperty(kValue, 0.01);
    h.sample->setProperty(kElement, QString());
    ASSERT_TRUE(write(S1, 2, QStringLiteral("Ca43")));
    EXPECT_EQ(selectionOf(RM1)->property(kElement).toString(), QStringLiteral("Ca43"));
    EXPECT_DOUBLE_EQ(selectionOf(RM1)->property(kValue).toDouble(), 10.0);
    EXPECT_EQ(selectionOf(RM2)->property(kElement).toString(), QStringLiteral("Sr88"));
    EXPECT_DOUBLE_EQ(selectionOf(RM2)->property(kValue).toDouble(), 0.01);

    // An element the material lacks leaves the row without a value, and the log says why.
    selectionOf(RM1)->setProperty(kElement, QString());
    selectionOf(RM1)->setProperty(kValue, QVariant());
    const unsigned long before = OvLog().messageCount();
    ASSERT_TRUE(write(S1, 2, QStringLiteral("Mg24")));
    EXPECT_EQ(selectionOf(RM1)->property(kElement).toString(), QStringLiteral("Mg24"));
    EXPECT_FALSE(selectionOf(RM1)->property(kValue).isValid());
    bool told = false;
    for (unsigned long i = before; i < OvLog().messageCount(); ++i)
        told = told || OvLog().entryAt(i)->message().contains(QStringLiteral("RM_A has no accepted value for Mg24"));
    EXPECT_TRUE(told);
}

namespace {

class MaterialRowsTest : public PanelTest
{
};

} // namespace

// A sample's element fills the material rows that have none, wherever the material's group stands
// among the groups, in both schemes' tables: here after a sample group and a baseline group (not a
// row), with a sample group after it. The rows are 0-1 "Early", 2-3 "RM_A", 4 "Late".
TEST_F(MaterialRowsTest, ASampleElementFillsTheMaterialRowsWhereverTheirGroupStands)
{
    DataManager* data = Session().data();
    addInput(QStringLiteral("Ca43"), fixtureTime(), countsOf({100, 100, 10100, 20100}), "Ca", "43");
    addMaterial(QStringLiteral("RM_A"), {{"Ca", 10.0, 0.1, Result::wtpc}});
    const auto early = data->createSelectionGroup(QStringLiteral("Early"), SelectionGroup::sgSample);
    for (const Block& b : kRM) addSelection(early, b);
    addSelection(data->createSelectionGroup(QStringLiteral("Baseline"), SelectionGroup::sgBaseline), kBaselines[0]);
    const auto material = data->createSelectionGroup(QStringLiteral("RM_A"), SelectionGroup::sgReferenceMaterial);
    for (const Block& b : kRM) addSelection(material, b);
    const auto late = data->createSelectionGroup(QStringLiteral("Late"), SelectionGroup::sgSample);
    addSelection(late, kSample);
    ostreltest::processEvents();
    const QList<QSharedPointer<Selection>> rows = early->selections() + material->selections() + late->selections();

    for (const QString& name : {QStringLiteral("Trace Elements Next"), QStringLiteral("Trace Elements")}) {
        SCOPED_TRACE(name.toStdString());
        for (const auto& group : data->selectionGroups())
            for (const auto& s : group->selections()) setInternalStandard(s, QString(), QVariant(), QVariant());
        panel.reset(scheme(name)->settingsWidget());
        QAbstractItemModel* model = sourceOf("internalTable");
        ASSERT_EQ(model->rowCount(), 5);
        ASSERT_TRUE(model->setData(model->index(4, 2), QStringLiteral("Ca43"), Qt::EditRole));
        for (int row = 0; row < 5; ++row) {
            SCOPED_TRACE(row);
            const QSharedPointer<Selection>& s = rows.at(row);
            EXPECT_EQ(model->index(row, 1).data().toString(), s->name());
            const bool filled = row >= 2; // the material's rows and the row written
            EXPECT_EQ(s->property(kElement).toString(), filled ? QStringLiteral("Ca43") : QString());
            if (row == 2 || row == 3) { EXPECT_DOUBLE_EQ(s->property(kValue).toDouble(), 10.0); }
        }
    }
}
