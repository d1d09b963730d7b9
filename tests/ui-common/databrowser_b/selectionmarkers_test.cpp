/*
 * Tests writing selections to JSON and reading them back, both through SelectionBrowser and
 * through selectionmarkers::importDocument. Exports choose rows in the tree view and compare the
 * written file with expected content. Imports mostly pass bytes with a fixed answer in place of
 * the question box, then check the groups, the undo stack and the log. The session counts in
 * seconds and the file in milliseconds, so a start of 50000 in a file becomes 50 in a group.
 * Answers to real dialogs are queued before the call that opens them.
 */
#include "browserfixture.h"
#include "filedialogs.h"
#include "modalanswers.h"

#include "interpolators/interpolator.h"
#include "models/selectiontreemodel.h"
#include "widgets/databrowser/selectionbrowser.h"
#include "widgets/databrowser/selectionmarkers.h"

#include <QDir>
#include <QFileDialog>
#include <QSettings>
#include <QToolButton>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTreeView>

namespace {

// Adds a browser over the base fixture's data and a temporary folder. The folder belongs to the
// test object, so it outlives the extra SetUp() and TearDown() rounds that the table tests run
// themselves.
class SelectionMarkers : public BrowserFixture
{
public:
    void SetUp() override
    {
        BrowserFixture::SetUp();
        browser = std::make_unique<SelectionBrowser>(data);
        // A fatal failure in SetUp() keeps the test body from running, so no test writes into a
        // folder that could not be made.
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override
    {
        // The browser was built on data, so it goes before the base fixture is taken down.
        browser.reset();
        BrowserFixture::TearDown();
    }

    // Searches the unfiltered tree model depth first and returns an index of that model. It has to
    // be mapped before the view can use it, which choose() does.
    QModelIndex sourceRowOf(const QVariant& wanted, const QModelIndex& parent = QModelIndex()) const
    {
        QAbstractItemModel* model = browser->treeModel();
        for (int r = 0; r < model->rowCount(parent); ++r) {
            const QModelIndex i = model->index(r, 0, parent);
            const QVariant object = i.data(Qt::UserRole);
            if (object.isValid() && object == wanted) return i;
            const QModelIndex below = sourceRowOf(wanted, i);
            if (below.isValid()) return below;
        }
        return {};
    }
    // Adds a row to the view's selection without clearing it, so choose(s) followed by
    // choose(empty) leaves both selected. The assertion returns from this helper only, and the
    // calling test goes on.
    template <typename T> void choose(const QSharedPointer<T>& object)
    {
        // Lets pending updates of the tree run, so that objects added just before have their rows.
        ostreltest::processEvents();
        // The view shows the filter model, so the source index is mapped. An object that was not
        // found or is filtered out gives an invalid index and stops at the assertion below.
        const QModelIndex row = browser->filterModel()->mapFromSource(sourceRowOf(QVariant::fromValue(object)));
        ASSERT_TRUE(row.isValid());
        browser->treeView()->selectionModel()->select(row, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    QString writeText(const QString& name, const QByteArray& text) const
    {
        const QString path = dir.filePath(name);
        // f is closed, and so flushed, when the function returns, before the caller reads the
        // path.
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(text);
        return path;
    }

    // Comparing parsed objects leaves out the order of the keys and the white space, which may
    // differ between two equal files.
    static QJsonObject parse(const QByteArray& text) { return QJsonDocument::fromJson(text).object(); }

    // Imports with one answer for every replace question; counts the questions.
    bool import(const QByteArray& text, selectionmarkers::Answer answer, int* questions = nullptr)
    {
        // The callback gets a text it does not need here and gives the same answer each time. The
        // counter is optional, so tests that do not count leave it null.
        return selectionmarkers::importDocument(
            text, data,
            [answer, questions](const QString&) {
                if (questions) ++*questions;
                return answer;
            },
            QStringLiteral("test.json"));
    }

    QTemporaryDir dir;
    std::unique_ptr<SelectionBrowser> browser;
};

// The file for the fixture's exports, written by hand: a reference-material group with automatic
// smoothing holding one selection from 1,500,000,000.25 s to 1,500,000,010.5 s (milliseconds in the
// file), and an empty sample group, which has no spline type.
const char* const handWritten = R"({
    "Empty": {
        "properties": {"Group Type": "Sample", "Name": "Empty", "Spline Type": null},
        "selections": []
    },
    "NIST610": {
        "properties": {"Group Type": "Reference Material", "Name": "NIST610", "Spline Type": "Spline_AutoSmooth"},
        "selections": [
            {"start": 1500000000250, "end": 1500000010500, "name": "NIST610_1", "comment": "rim",
             "properties": {"Comment": "rim", "Name": "NIST610_1", "Spot Size": 50,
                            "UUID": "{0b6f7e52-1c1a-4d59-9a55-4b1c2c6f0f11}"}}
        ]
    }
})";

TEST_F(SelectionMarkers, ExportEqualsTheHandWrittenFileAndPythonReadsIt)
{
    const auto rm = data->createSelectionGroup(QStringLiteral("NIST610"), SelectionGroup::sgReferenceMaterial);
    rm->setSplineType(Interpolator::Spline_AutoSmooth);
    const auto empty = data->createSelectionGroup(QStringLiteral("Empty"), SelectionGroup::sgSample);
    // 1500000000.25 s times 1000 is 1500000000250 ms. The fractions .25 and .5 are exact in
    // binary, so the comparison with the file needs no tolerance.
    const auto s = add(rm, 1500000000.25, 1500000010.5, QStringLiteral("NIST610_1"));
    s->setComment(QStringLiteral("rim"));
    s->setProperty(QStringLiteral("Spot Size"), 50);
    // Set by hand because the expected file names this exact identifier.
    s->setProperty(QStringLiteral("UUID"), QStringLiteral("{0b6f7e52-1c1a-4d59-9a55-4b1c2c6f0f11}"));
    // Only the selection's row is chosen here, not the row of its group. The file must still hold
    // the group with its properties around it. The empty group is chosen by its own row.
    choose(s);
    choose(empty);
    const QString path = dir.filePath(QStringLiteral("out.json"));
    ASSERT_TRUE(browser->writeSelectionMarkers(path));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray written = f.readAll();
    EXPECT_EQ(parse(written), parse(handWritten)) << written.toStdString();

    // An independent reader sees the same members and times.
    QProcess python;
    // With -c, the path after the script text arrives as sys.argv[1]. Printing sorted(d) lists the
    // group names in a fixed order.
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import json,sys; d=json.load(open(sys.argv[1])); s=d['NIST610']['selections'][0]; "
                                 "print(sorted(d), s['start'], s['end'], d['Empty']['selections'], "
                                 "d['NIST610']['properties']['Group Type'])"),
                  path});
    // Also false when the interpreter cannot be started, so the test then ends here instead of
    // comparing empty output.
    ASSERT_TRUE(python.waitForFinished(20000));
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()).trimmed().toStdString(),
                      "['Empty', 'NIST610'] 1500000000250 1500000010500 [] Reference Material");
}

TEST_F(SelectionMarkers, OnlyCategoryRowsWriteAnEmptyObject)
{
    ostreltest::processEvents();
    // The first top-level row is a category, which stands for no group or selection. The export
    // still succeeds and writes a file.
    browser->treeView()->selectionModel()->select(browser->filterModel()->index(0, 0),
                                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const QString path = dir.filePath(QStringLiteral("cats.json"));
    ASSERT_TRUE(browser->writeSelectionMarkers(path));
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    EXPECT_TRUE(parse(f.readAll()).isEmpty());
}

TEST_F(SelectionMarkers, AnUnwritableExportFileIsLoggedAndWritesNothing)
{
    add(a, 10, 20, QStringLiteral("s"));
    choose(a);
    // Marks the end of the log so far, so that only messages from the export below are searched.
    const auto mark = OvLog().messageCount();
    // QFile does not create folders, so opening a file below the absent "missing/folder" fails.
    const QString path = dir.filePath(QStringLiteral("missing/folder/out.json"));
    EXPECT_FALSE(browser->writeSelectionMarkers(path));
    EXPECT_TRUE(logSince(mark).contains(QStringLiteral("Could not export selections to file %1").arg(path)));
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(SelectionMarkers, ImportIntoAFreshSessionRecreatesGroupsAndSelections)
{
    // Abandon would make the import return false at the first question, so the true result also
    // shows that nothing was asked for groups that are new.
    EXPECT_TRUE(import(handWritten, selectionmarkers::Abandon));
    ASSERT_TRUE(data->isSelectionGroup(QStringLiteral("NIST610")));
    ASSERT_TRUE(data->isSelectionGroup(QStringLiteral("Empty")));
    const auto rm = data->selectionGroup(QStringLiteral("NIST610"));
    EXPECT_EQ(rm->type(), SelectionGroup::sgReferenceMaterial);
    EXPECT_EQ(data->selectionGroup(QStringLiteral("Empty"))->count(), 0);
    ASSERT_EQ(rm->count(), 1);
    const auto s = rm->selection(0);
    // 1500000000250 ms from the file, divided by 1000.
    EXPECT_DOUBLE_EQ(s->startTimestamp(), 1500000000.25);
    EXPECT_DOUBLE_EQ(s->endTimestamp(), 1500000010.5);
    EXPECT_EQ(s->name(), QStringLiteral("NIST610_1"));
    EXPECT_EQ(s->comment(), QStringLiteral("rim"));
    EXPECT_EQ(s->property(QStringLiteral("UUID")).toString(), QStringLiteral("{0b6f7e52-1c1a-4d59-9a55-4b1c2c6f0f11}"));
    EXPECT_EQ(s->property(QStringLiteral("Spot Size")).toDouble(), 50);
    // Undo removes the selections but keeps the created groups.
    CUI().undoStack()->undo();
    EXPECT_EQ(rm->count(), 0);
    EXPECT_TRUE(data->isSelectionGroup(QStringLiteral("NIST610")));
}

TEST_F(SelectionMarkers, ReplaceQuestionAnswers)
{
    // A exists already as a sample group, while Zeta is new. A QJsonObject keeps its keys sorted,
    // so A comes before Zeta, and giving up at A must leave Zeta uncreated.
    const QByteArray file = R"({"A": {"properties": {"Group Type": "Baseline"},
        "selections": [{"start": 50000, "end": 60000, "name": "new"}]},
        "Zeta": {"selections": [{"start": 1000, "end": 2000, "name": "z"}]}})";
    struct Case {
        selectionmarkers::Answer answer;
        bool imported;
        QString groupA;
        bool zetaExists;
    };
    // Replace drops the old selection, Keep adds the new one beside it, and Abandon gives up the
    // whole import, not just group A.
    const Case cases[] = {
        {selectionmarkers::Replace, true, QStringLiteral("new[50,60]"), true},
        {selectionmarkers::Keep, true, QStringLiteral("old[10,20] new[50,60]"), true},
        {selectionmarkers::Abandon, false, QStringLiteral("old[10,20]"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.answer));
        // Each round builds its own session on top of the calls the test framework makes, so
        // SetUp() and TearDown() have to bear being run repeatedly.
        SetUp();
        add(a, 10, 20, QStringLiteral("old"));
        const int steps = CUI().undoStack()->count();
        int questions = 0;
        EXPECT_EQ(import(file, c.answer, &questions), c.imported);
        // Only A exists beforehand, so Zeta raises no question.
        EXPECT_EQ(questions, 1);
        EXPECT_EQ(contents(a), c.groupA);
        // An existing group keeps its type whatever the file says.
        EXPECT_EQ(a->type(), SelectionGroup::sgSample);
        EXPECT_EQ(data->isSelectionGroup(QStringLiteral("Zeta")), c.zetaExists);
        // Taking out the old selections, adding the new ones and filling Zeta make up one undo
        // step; an abandoned import makes none.
        EXPECT_EQ(CUI().undoStack()->count(), steps + (c.imported ? 1 : 0));
        if (c.imported) {
            CUI().undoStack()->undo();
            EXPECT_EQ(contents(a), QStringLiteral("old[10,20]"));
        }
        TearDown();
    }
}

TEST_F(SelectionMarkers, ImportedIdentifiersNeverRepeatWithinAGroup)
{
    // Two selections share an identifier, the third has properties without one, and the fourth has
    // no properties at all. The selection already in the group uses the shared identifier too.
    const QByteArray file = R"({"A": {"selections": [
        {"start": 1000, "end": 2000, "name": "one", "properties": {"UUID": "{11111111-1111-1111-1111-111111111111}"}},
        {"start": 3000, "end": 4000, "name": "two", "properties": {"UUID": "{11111111-1111-1111-1111-111111111111}"}},
        {"start": 5000, "end": 6000, "name": "three", "properties": {"Spot": 1}},
        {"start": 7000, "end": 8000, "name": "four"}]}})";
    const auto existing = add(a, 100, 200, QStringLiteral("old"));
    existing->setProperty(QStringLiteral("UUID"), QStringLiteral("{11111111-1111-1111-1111-111111111111}"));
    ASSERT_TRUE(import(file, selectionmarkers::Keep));
    QSet<QString> ids;
    for (const auto& s : a->selections()) {
        const QString id = s->property(QStringLiteral("UUID")).toString();
        // QUuid is null for empty or malformed text, so each selection must have received a
        // well-formed identifier.
        EXPECT_FALSE(QUuid(id).isNull()) << s->name().toStdString();
        ids.insert(id);
    }
    // Four imported selections and the old one make five, so the set has this size only if no
    // identifier occurs twice.
    EXPECT_EQ(ids.size(), 5);
    // The name member wins over the property map that has none.
    EXPECT_EQ(contents(a), QStringLiteral("one[1,2] two[3,4] three[5,6] four[7,8] old[100,200]"));
}

TEST_F(SelectionMarkers, HostileFilesAddNothingAndSayOnce)
{
    QByteArray deep;
    // The brackets balance, so this is well-formed JSON whose root is an array, not an object.
    for (int i = 0; i < 1000; ++i) deep += "[";
    for (int i = 0; i < 1000; ++i) deep += "]";
    // 10 MB: one selection whose comment is nearly all of the file.
    const QByteArray big = "{\"A\": {\"selections\": [{\"start\": 1000, \"end\": 2000, \"name\": \"big\", \"comment\": \"" +
                           QByteArray(10 * 1024 * 1024, 'c') + "\"}]}}";
    // pushed stands for both the return value and the one new undo step. groupA is the expected
    // content of group A, and the last two count the new log entries of each kind.
    struct Case {
        const char* label;
        QByteArray text;
        bool pushed;
        QString groupA;
        int warnings;
        int errors;
    };
    // A root that is not an object is refused with one error. Within an object the import goes on
    // and warns for each bad entry: the starts "abc" and null give two warnings and no selection,
    // yet the undo step is still pushed. A number written as text is accepted, so "1000" becomes 1
    // s.
    const Case cases[] = {
        {"not JSON", "this is { not json", false, QString(), 0, 1},
        {"scalar", "42", false, QString(), 0, 1},
        {"array", "[{\"A\": {}}]", false, QString(), 0, 1},
        {"deep nesting", deep, false, QString(), 0, 1},
        {"start as text and null", R"({"A": {"selections": [{"start": "abc", "end": 2000}, {"start": null, "end": 5}]}})",
         true, QString(), 2, 0},
        {"start as a number in text", R"({"A": {"selections": [{"start": "1000", "end": 2000, "name": "t"}]}})", true,
         QStringLiteral("t[1,2]"), 0, 0},
        {"no times, end before start", R"({"A": {"selections": [{"name": "x"}, {"start": 5000, "end": 4000}]}})", true,
         QString(), 2, 0},
        {"times beyond any date", R"({"A": {"selections": [{"start": 1e300, "end": 2e300}, {"start": 0, "end": 1e17}]}})", true,
         QString(), 2, 0},
        {"properties no object",
         R"({"A": {"selections": [{"start": 1000, "end": 2000, "name": "p", "properties": [1, 2]}]}})", true,
         QStringLiteral("p[1,2]"), 1, 0},
        {"selections no array", R"({"A": {"selections": {"start": 1}}})", true, QString(), 0, 0},
        {"blank group name", R"({" ": {"selections": [{"start": 1000, "end": 2000}]}})", true, QString(), 1, 0},
        {"10 MB", big, true, QStringLiteral("big[1,2]"), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SetUp();
        const QStringList groupsBefore = data->selectionGroupNames();
        const int steps = CUI().undoStack()->count();
        const auto mark = OvLog().messageCount();
        EXPECT_EQ(import(c.text, selectionmarkers::Keep), c.pushed);
        EXPECT_EQ(contents(a), c.groupA);
        EXPECT_EQ(CUI().undoStack()->count(), steps + (c.pushed ? 1 : 0));
        int warnings = 0;
        int errors = 0;
        const auto entries = OvLog().entries();
        // Entries before the mark belong to earlier rounds or to SetUp(), so counting starts at
        // the mark.
        for (int i = int(mark); i < entries.size(); ++i) {
            if (entries[i]->type() == LogEntry::Warning) ++warnings;
            if (entries[i]->type() == LogEntry::Error) ++errors;
        }
        EXPECT_EQ(warnings, c.warnings);
        EXPECT_EQ(errors, c.errors);
        // An accepted import can create groups, so the names are compared only for refused files.
        if (!c.pushed) {
            EXPECT_EQ(data->selectionGroupNames(), groupsBefore);
        }
        TearDown();
    }
}

TEST_F(SelectionMarkers, ALowerCaseBaselineTypeLeavesASampleGroup)
{
    // The type name is matched with its case: "baseline" is not taken for "Baseline", and the new
    // group stays a sample group.
    ASSERT_TRUE(import(R"({"New": {"properties": {"Group Type": "baseline"}, "selections": []}})", selectionmarkers::Keep));
    EXPECT_EQ(data->selectionGroup(QStringLiteral("New"))->type(), SelectionGroup::sgSample);
}

TEST_F(SelectionMarkers, AnUnreadableFileIsLoggedAndChangesNothing)
{
    const auto mark = OvLog().messageCount();
    // Nothing was written to this path, so opening it fails before any content or question comes
    // up.
    const QString path = dir.filePath(QStringLiteral("none.json"));
    EXPECT_FALSE(browser->readSelectionMarkers(path));
    EXPECT_TRUE(logSince(mark).contains(QStringLiteral("Could not import selections from file %1").arg(path)));
}

TEST_F(SelectionMarkers, TheBrowserAsksThroughAQuestionBox)
{
    add(a, 10, 20, QStringLiteral("old"));
    const QString path =
        writeText(QStringLiteral("a.json"), R"({"A": {"selections": [{"start": 50000, "end": 60000, "name": "new"}]}})");
    QString question;
    // Installed before the import starts, because the box blocks inside readSelectionMarkers().
    uitest::onNextModal([&question](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            question = box->text();
            // Yes stands for replacing, so only the new selection is left in A afterwards.
            box->button(QMessageBox::Yes)->click();
        }
    });
    EXPECT_TRUE(browser->readSelectionMarkers(path));
    EXPECT_EQ(question, QStringLiteral("This session already contains a group called A.\nWould you like to replace the "
                                       "existing selections?"));
    EXPECT_EQ(contents(a), QStringLiteral("new[50,60]"));
}

} // namespace

namespace {

TEST_F(SelectionMarkers, TheExportButtonAsksForRowsThenAFileAndRemembersIt)
{
    QString info;
    // With nothing selected, the button shows this message and no file dialog. The only answer
    // queued is for a message box.
    modalanswers::answerNext<QMessageBox>([&info](QMessageBox* box) {
        info = box->text();
        box->accept();
    });
    browser->exportButton()->click();
    EXPECT_EQ(info, QStringLiteral("Please select some selections before exporting"));

    add(a, 10, 20, QStringLiteral("s"));
    choose(a);
    const QString path = dir.filePath(QStringLiteral("chosen.json"));
    // The path is captured by value because the handler runs later, from within the dialog's event
    // loop.
    modalanswers::answerNext<QFileDialog>([path](QFileDialog* d) {
        ostreltest::typeIntoFileDialog(d, path);
        // QFileDialog::accept() is protected, so the slot is called by name.
        QMetaObject::invokeMethod(d, "accept");
    });
    browser->exportButton()->click();
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_EQ(QSettings().value(QStringLiteral("SelectionBrowser/LastExportPath")).toString(), path);

    // Import through the button: the open dialog, then the replace question for the existing group.
    modalanswers::answerNext<QFileDialog>([path](QFileDialog* d) {
        ostreltest::typeIntoFileDialog(d, path);
        QMetaObject::invokeMethod(d, "accept");
        // Queued from inside the file dialog's handler, because the question appears only after
        // that dialog has closed.
        modalanswers::answerNext<QMessageBox>([](QMessageBox* box) { box->button(QMessageBox::No)->click(); });
    });
    browser->importButton()->click();
    // No keeps the existing selections. The file holds the same selection that is still in the
    // group, so it now appears twice.
    EXPECT_EQ(contents(a), QStringLiteral("s[10,20] s[10,20]"));
    EXPECT_EQ(QSettings().value(QStringLiteral("SelectionBrowser/LastImportPath")).toString(), path);
}

} // namespace
