// The accuracy check's settings editor: the per-channel exceptions table and its model, the add and
// remove cells, and the settings file behind the folder button.

#include "qaqcsecondaryexceptionstablemodel.h"
#include "qaqctestsupport.h"
#include "rmaccuracyqaqc.h"

#include "delegates/itemdelegates.h"
#include "filedialogs.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFont>
#include <QIcon>
#include <QMenu>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

using namespace qaqctest;

namespace {

const QStringList kDefaults{"15", "20", "25", "30"};

// Answers the next file dialog with the path (or cancels it when the path is empty).
void answerFileDialog(const QString& path)
{
    auto* timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, path] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog && ++*tries < 6000) return;
        timer->stop();
        timer->deleteLater();
        if (!dialog) return;
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        ostreltest::typeIntoFileDialog(dialog, path);
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
    timer->start(10);
}

QModelIndex cell(QAbstractItemModel* m, int row, int column)
{
    return m->index(row, column);
}

} // namespace

class ExceptionsEditorTest : public ModuleTest
{
};

TEST_F(ExceptionsEditorTest, TheModelShowsEntriesThenAnAddRow)
{
    QAQCSecondaryExceptionsTableModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The add row alone, on an empty map.
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.columnCount(), 6);
    EXPECT_FALSE(cell(&model, 0, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_EQ(cell(&model, 0, 0).data(Qt::ToolTipRole).toString(),
              "Add specific alarm and warning values for a particular channel");
    EXPECT_FALSE(model.flags(cell(&model, 0, 0)) & Qt::ItemIsEditable);

    // An entry of two items shows nothing in the missing columns.
    model.setExceptions({{"Sr88_ppm", QStringList{"2", "4"}}, {"Ba137_ppm", kDefaults}});
    ASSERT_EQ(model.rowCount(), 3);
    struct Case
    {
        int row;
        int column;
        QVariant display;
        bool editable;
        bool icon;
    };
    const Case cases[] = {
        {0, 0, "Ba137_ppm", true, false}, {0, 1, "15", true, false}, {0, 4, "30", true, false},
        {0, 5, QVariant(), false, true},  {1, 0, "Sr88_ppm", true, false}, {1, 2, "4", true, false},
        {1, 3, QVariant(), true, false},  {2, 0, QVariant(), false, true}, {2, 5, QVariant(), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " column " << c.column);
        const QModelIndex i = cell(&model, c.row, c.column);
        EXPECT_EQ(i.data(Qt::DisplayRole), c.display);
        EXPECT_EQ(bool(model.flags(i) & Qt::ItemIsEditable), c.editable);
        EXPECT_EQ(!i.data(Qt::DecorationRole).value<QIcon>().isNull(), c.icon);
        EXPECT_EQ(i.data(Qt::FontRole).isValid(), c.column == 0);
    }
    EXPECT_EQ(cell(&model, 1, 0).data(Qt::FontRole).value<QFont>().weight(), 75);
    const QStringList headers{"Channel", "Accuracy Warning Level (%)", "Accuracy Alarm Level(%)",
                              "Variation Warning Level(%)", "Variation Alarm Level(%)", ""};
    for (int c = 0; c < 6; ++c) EXPECT_EQ(model.headerData(c, Qt::Horizontal).toString(), headers.at(c));
    EXPECT_FALSE(model.headerData(0, Qt::Vertical).isValid());
}

TEST_F(ExceptionsEditorTest, EditsRenameAndRowsKeepOneEntryPerChannel)
{
    QAQCSecondaryExceptionsTableModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setExceptions({{"Sr88_ppm", QStringList{"2", "4", "6", "8"}}, {"Ba137_ppm", kDefaults}});
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    // A threshold cell takes any text, beyond what the spin boxes allow.
    EXPECT_TRUE(model.setData(cell(&model, 1, 2), "150"));
    EXPECT_EQ(model.exceptions().value("Sr88_ppm").toStringList(), (QStringList{"2", "150", "6", "8"}));
    // Renaming onto a channel that has an entry leaves one entry, with the edited row's values.
    EXPECT_TRUE(model.setData(cell(&model, 1, 0), "Ba137_ppm"));
    EXPECT_EQ(model.exceptions().size(), 1);
    EXPECT_EQ(model.exceptions().value("Ba137_ppm").toStringList(), (QStringList{"2", "150", "6", "8"}));
    EXPECT_EQ(changed.count(), 2);

    // The add row and the remove column are not edited.
    EXPECT_FALSE(model.setData(cell(&model, 1, 0), "x"));
    EXPECT_FALSE(model.setData(cell(&model, 0, 5), "x"));
    EXPECT_FALSE(model.setData(cell(&model, 0, 1), "x", Qt::DisplayRole));

    // Two adds of one channel: one entry, back at the defaults.
    model.addExceptionRow(1, QModelIndex(), "Ba137_ppm");
    model.addExceptionRow(1, QModelIndex(), "Ba137_ppm");
    EXPECT_EQ(model.exceptions().size(), 1);
    EXPECT_EQ(model.exceptions().value("Ba137_ppm").toStringList(), kDefaults);
    model.removeExceptionRow(0);
    EXPECT_TRUE(model.exceptions().isEmpty());
    EXPECT_EQ(model.rowCount(), 1);
}

TEST_F(ExceptionsEditorTest, TableClicksStoreTheExceptionsAndRerunOnlyOnThePage)
{
    addMaterial("RMX", {{"Sr", 100.0, 2.0, Result::ppm}});
    addGroup("RMX", {"RMX 1", "RMX 2"});
    addOutput("Sr88_ppm", "Sr", {101, 99}, 2);
    addOutput("Ba137_ppm", "Ba", {100, 100}, 2);
    for (const bool inTemplate : {false, true}) {
        SCOPED_TRACE(inTemplate ? "template" : "QA/QC page");
        RmAccuracyQAQC m;
        m.setPTAction(inTemplate);
        std::unique_ptr<QWidget> editor(m.settingsWidget());
        // A fresh module takes the material the session's group names.
        EXPECT_EQ(editor->findChild<QComboBox*>("RefMatCombo")->currentText(), "RMX");
        EXPECT_EQ(m.settings().value("RefMat").toString(), "RMX");
        m.setSetting("RefMat", "RMX");
        auto* table = editor->findChild<QTableView*>("ExceptionsTable");
        ASSERT_TRUE(table);
        // The page picks channels from the session; a template types them.
        EXPECT_EQ(qobject_cast<ComboBoxDelegate*>(table->itemDelegateForColumn(0)) != nullptr, !inTemplate);
        editor->resize(760, 420);
        editor->show();
        QSignalSpy finished(&m, &QAQCModule::finished);
        QAbstractItemModel* model = table->model();

        // The add cell makes a row for the first output channel; it reaches the settings with an edit.
        const QRect add = table->visualRect(model->index(0, 0));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, add.center());
        ASSERT_EQ(model->rowCount(), 2);
        const QString first = Session().data()->channelList(TimeSeriesData::tsOutput).first();
        EXPECT_EQ(model->index(0, 0).data().toString(), first);
        EXPECT_TRUE(m.settings().value("exceptions").toMap().isEmpty());
        EXPECT_TRUE(model->setData(model->index(0, 2), "1"));
        EXPECT_EQ(m.settings().value("exceptions").toMap().value(first).toStringList(),
                  (QStringList{"15", "1", "25", "30"}));
        EXPECT_EQ(finished.count(), inTemplate ? 0 : 1);
        if (!inTemplate) saveFigure(editor->grab(), "secondary_check_exceptions");

        // The remove cell takes the row out of the settings.
        const QRect remove = table->visualRect(model->index(0, QAQCSecondaryExceptionsTableModel::kRemoveColumn));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, remove.center());
        EXPECT_EQ(model->rowCount(), 1);
        EXPECT_TRUE(m.settings().value("exceptions").toMap().isEmpty());
        EXPECT_EQ(finished.count(), inTemplate ? 0 : 2);
    }
}

TEST_F(ExceptionsEditorTest, SettingsFilesGetTheirSuffixAndBadFilesChangeNothing)
{
    QTemporaryDir dir;
    QSettings().setValue("paths/lastqaqcsettingspath", dir.path());
    RmAccuracyQAQC m;
    m.setSetting("RefMat", "NIST612");
    m.setSetting("exceptions", QVariantMap{{"Sr88_ppm", QStringList{"2", "4", "6", "8"}}});

    struct Case
    {
        const char* typed;
        const char* written;
    };
    const Case cases[] = {{"plain", "plain.json"}, {"upper.JSON", "upper.JSON.json"}, {"kept.json", "kept.json"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        answerFileDialog(dir.filePath(c.typed));
        QMetaObject::invokeMethod(&m, "saveSettingsToFile");
        ASSERT_TRUE(QFile::exists(dir.filePath(c.written)));
    }
    // Python's json reads what was written.
    QProcess python;
    python.start("/usr/bin/python3",
                 {"-c", "import json,sys; d=json.load(open(sys.argv[1])); print(d['RefMat'], d['exceptions']['Sr88_ppm'][1])",
                  dir.filePath("plain.json")});
    ASSERT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()).trimmed(), "NIST612 4");

    // A file that is not JSON is refused and the settings stay.
    QFile bad(dir.filePath("bad.json"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("RefMat = NIST610\n");
    bad.close();
    answerFileDialog(bad.fileName());
    QMetaObject::invokeMethod(&m, "loadSettingsFromFile");
    EXPECT_EQ(m.settings().value("RefMat").toString(), "NIST612");

    // Numbers in a file's exception lists arrive as their texts, above the spin boxes' range too.
    QFile numbers(dir.filePath("numbers.json"));
    ASSERT_TRUE(numbers.open(QIODevice::WriteOnly));
    numbers.write(R"({"RefMat": "NIST610", "exceptions": {"Ba137_ppm": [150, 200, 25, 30]}, "MaskBelowLOD": false})");
    numbers.close();
    answerFileDialog(numbers.fileName());
    QMetaObject::invokeMethod(&m, "loadSettingsFromFile");
    EXPECT_EQ(m.settings().value("RefMat").toString(), "NIST610");
    QAQCSecondaryExceptionsTableModel model;
    model.setExceptions(m.settings().value("exceptions").toMap());
    EXPECT_EQ(model.index(0, 1).data().toString(), "150");

    // A cancelled dialog writes nothing.
    const int files = QDir(dir.path()).count();
    answerFileDialog(QString());
    QMetaObject::invokeMethod(&m, "saveSettingsToFile");
    EXPECT_EQ(QDir(dir.path()).count(), files);
}
