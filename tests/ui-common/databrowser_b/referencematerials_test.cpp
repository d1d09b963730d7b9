/*
 * Exercises the reference-material browser as a user would: choosing rows in the tree, pasting and
 * copying table rows, and pressing the buttons that copy, save, rename, delete and create
 * materials. Effects are checked where they should land, which is the ReferenceMaterial in memory,
 * the table model, the JSON files or the settings. Modal dialogs block the call that opens them,
 * so each answer is armed before the click or the trigger. A reload replaces the material objects,
 * so a pointer fetched earlier must not be used after one.
 */
#include "rmfixture.h"
#include "modalanswers.h"

#include "commonui/commonui.h"
#include "filedialogs.h"
#include "log/log.h"
#include "log/logentry.h"
#include "models/referencematerialtreemodel.h"
#include "proxies/filterproxymodels.h"
#include "widgets/animatedcontainers.h"
#include "widgets/databrowser/referencematerialbrowser.h"
#include "widgets/databrowser/referencematerialinfowidget.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QTranslator>
#include <QElapsedTimer>
#include <QPushButton>
#include <QClipboard>
#include <QMenu>
#include <QTabWidget>
#include <QJsonArray>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

namespace {

// Fixture with a visible browser on the materials of the base class. Its helpers read the tree
// through the view's model, so they see what is left after filtering and grouping.
class ReferenceMaterials : public RMFixture
{
public:
    void SetUp() override
    {
        RMFixture::SetUp();
        browser = std::make_unique<ReferenceMaterialBrowser>(Session().data(), rms);
        // The browser has to be shown because isVisible() of a child is false while its window is
        // hidden, and several cases ask that of the light box.
        browser->resize(900, 500);
        browser->show();
        ostreltest::processEvents();
    }
    void TearDown() override
    {
        // Destroyed before the base part, since it was built on the session and on rms.
        browser.reset();
        RMFixture::TearDown();
    }

    // The rows of the tree as "Matrix: name, name" lines, in the view's order.
    QStringList treeRows() const
    {
        QStringList rows;
        // This is the model the view displays, with matrices on the top level and materials below
        // them. Rows the filter hides are therefore absent from the result.
        QAbstractItemModel* m = browser->treeView()->model();
        for (int r = 0; r < m->rowCount(); ++r) {
            const QModelIndex group = m->index(r, 0);
            QStringList names;
            for (int c = 0; c < m->rowCount(group); ++c) names << m->index(c, 0, group).data().toString();
            rows << group.data().toString() + QStringLiteral(": ") + names.join(QStringLiteral(", "));
        }
        return rows;
    }

    // Searches groups and materials alike and returns the first match, a group being compared
    // before its materials. The index is invalid if the text is missing or filtered out. Changes
    // to the model can make an index stale, so it is looked up anew for each use.
    QModelIndex rowNamed(const QString& text) const
    {
        QAbstractItemModel* m = browser->treeView()->model();
        for (int r = 0; r < m->rowCount(); ++r) {
            const QModelIndex group = m->index(r, 0);
            if (group.data().toString() == text) return group;
            for (int c = 0; c < m->rowCount(group); ++c)
                if (m->index(c, 0, group).data().toString() == text) return m->index(c, 0, group);
        }
        return {};
    }

    void show(const QString& name)
    {
        const QModelIndex row = rowNamed(name);
        // A fatal failure leaves only this helper; the calling case goes on with whatever the
        // editor showed before.
        ASSERT_TRUE(row.isValid()) << name.toStdString();
        browser->setSource(row);
    }

    ReferenceMaterialInfoWidget* editor() const { return browser->infoWidget(); }

    // Keeps the stored order, one line per value such as "Sr 80±0.3 ppm", so a comparison also
    // reveals duplicates and values in the wrong place.
    static QStringList resultsOf(ReferenceMaterial* rm)
    {
        QStringList out;
        for (Result* r : *rm->results())
            out << QStringLiteral("%1 %2±%3 %4").arg(r->name()).arg(r->value()).arg(r->uncertainty()).arg(r->unitsAsString());
        return out;
    }

    std::unique_ptr<ReferenceMaterialBrowser> browser;
};

TEST_F(ReferenceMaterials, TreeGroupsByMatrixAndFiltersCaseSensitively)
{
    const QStringList rows = treeRows();
    EXPECT_TRUE(rows.contains(QStringLiteral("Glass: NIST610, NIST612"))) << rows.join('|').toStdString();
    EXPECT_TRUE(rows.contains(QStringLiteral("Basalt: BHVO-2"))) << rows.join('|').toStdString();
    uitest::saveScreenshot(browser.get(), QStringLiteral("referencematerials_tree"));
    // "Glass" does not contain "612" but stays because one of its materials does; Basalt has no
    // match and goes.
    browser->filterLineEdit()->setText(QStringLiteral("612"));
    EXPECT_EQ(treeRows(), QStringList{"Glass: NIST612"});
    browser->filterLineEdit()->setText(QStringLiteral("nist"));
    // With no material left, the groups disappear as well.
    EXPECT_TRUE(treeRows().isEmpty());
}

TEST_F(ReferenceMaterials, AGroupRowCoversTheEditorAndAMaterialRowShowsIt)
{
    // Nothing has been chosen yet, so the light box still covers the editor.
    EXPECT_TRUE(editor()->lightBox()->isVisible());
    show(QStringLiteral("NIST610"));
    EXPECT_FALSE(editor()->lightBox()->isVisible());
    // Compares pointers: the editor works on the object in the list, not on a copy of it.
    EXPECT_EQ(editor()->referenceMaterial(), material(QStringLiteral("NIST610")));
    uitest::saveScreenshot(browser.get(), QStringLiteral("referencematerials_shown"));
    // The row still shows the material's own name, so taking the name over from it must change
    // nothing.
    browser->changeRMname(rowNamed(QStringLiteral("NIST610")));
    EXPECT_EQ(material(QStringLiteral("NIST610"))->name(), QStringLiteral("NIST610"));
    // A matrix row stands for no single material, so the editor is covered again.
    show(QStringLiteral("Glass"));
    EXPECT_TRUE(editor()->lightBox()->isVisible());
}

// Feeds one line per rule to the paste. The columns are name, unit, value and uncertainty.
TEST_F(ReferenceMaterials, PastedLinesAddOrReplaceValuesAndReportTheRest)
{
    show(QStringLiteral("NIST612"));
    ReferenceMaterial* rm = material(QStringLiteral("NIST612"));
    // An empty unit makes a ratio, and the blank line is skipped without a report. Three lines are
    // refused: Cu for its unit µg/g, Zn for a missing column and Pb for its decimal comma. Blanks
    // and the carriage return around Ti's fields are trimmed, and Sr's fifth column is ignored. In
    // a UTF-16 literal the two escapes form two characters, which replace() turns into the single
    // micro sign.
    const QString text = QStringLiteral("Ba\tppm\t500\t4\n"
                                        "Sr87/Sr86\t\t0.7\t0.001\n"
                                        "\n"
                                        "Cu\t\xc2\xb5g/g\t10\t1\n"
                                        "Zn\tppm\t12\n"
                                        "Pb\tppm\t500,5\t1\n"
                                        "Ti\tppm\t 44 \t1\r\n"
                                        "Sr\tppm\t80\t0.3\textra\n")
                             .replace(QStringLiteral("\xc2\xb5"), QString(QChar(0x00B5)));
    const QStringList failed = editor()->dataTable()->pasteText(text);
    // Refused lines come back word for word and in their order, so that they can be shown to the
    // user.
    EXPECT_EQ(failed, (QStringList{QStringLiteral("Cu\t%1g/g\t10\t1").arg(QChar(0x00B5)), "Zn\tppm\t12", "Pb\tppm\t500,5\t1"}));
    // Sr was there already: its value is replaced, not doubled.
    EXPECT_EQ(resultsOf(rm), (QStringList{"Ba 500±4 ppm", "Sr87/Sr86 0.7±0.001 ratio", "Ti 44±1 ppm", "Sr 80±0.3 ppm"}));
    // The table still shows the material: four values and the add row.
    EXPECT_EQ(editor()->dataTable()->model()->rowCount(), 5);
    EXPECT_EQ(editor()->dataTable()->model()->index(3, 0).data().toString(), QStringLiteral("Sr"));
    editor()->findChild<QTabWidget*>()->setCurrentIndex(1);
    uitest::saveScreenshot(editor(), QStringLiteral("referencematerials_pasted"));
}

// A spreadsheet copies a cell that holds a tab or a line break quoted: each such cell is one field, its
// row one row.
TEST_F(ReferenceMaterials, PastedQuotedCellsHoldingTabsAndLineBreaksAreOneField)
{
    show(QStringLiteral("NIST612"));
    ReferenceMaterial* rm = material(QStringLiteral("NIST612"));
    // Cutting the text at every line break would tear the second name into two broken rows. The
    // break inside the quotes must stay, the ones outside end a row, and the quotes themselves are
    // dropped.
    const QStringList failed = editor()->dataTable()->pasteText(
        QStringLiteral("\"Ba\ttotal\"\tppm\t500\t4\r\n\"Ti\nrim\"\tppm\t44\t1\r\n"));
    EXPECT_TRUE(failed.isEmpty()) << failed.join('|').toStdString();
    EXPECT_TRUE(resultsOf(rm).contains(QStringLiteral("Ba\ttotal 500±4 ppm"))) << resultsOf(rm).join('|').toStdString();
    EXPECT_TRUE(resultsOf(rm).contains(QStringLiteral("Ti\nrim 44±1 ppm"))) << resultsOf(rm).join('|').toStdString();
}

// Checks that copying writes the same column order that pasting reads.
TEST_F(ReferenceMaterials, CopiedRowsPasteBackAsTheSameValues)
{
    show(QStringLiteral("NIST610"));
    ReferenceMaterial* rm = material(QStringLiteral("NIST610"));
    RefMatDataTableView* table = editor()->dataTable();
    // The table lies on the second tab and has to be visible to receive the key press.
    editor()->findChild<QTabWidget*>()->setCurrentIndex(1);
    // Covers the first two rows over all four columns, which is two complete values.
    table->selectionModel()->select(QItemSelection(table->model()->index(0, 0), table->model()->index(1, 3)),
                                    QItemSelectionModel::Select);
    QTest::keySequence(table, QKeySequence::Copy);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Si\tppm\t325800\t2300\nSr\tppm\t515.5\t0.5\n"));
    // Spoils the first value so that the paste has something to restore; otherwise a paste that
    // did nothing would pass as well.
    rm->results()->first()->setValue(1);
    EXPECT_TRUE(table->pasteText(QApplication::clipboard()->text()).isEmpty());
    EXPECT_EQ(resultsOf(rm), (QStringList{"Si 325800±2300 ppm", "Sr 515.5±0.5 ppm"}));
}

TEST_F(ReferenceMaterials, CopyWritesTheCopyBesideTheFileUnderTheBaseName)
{
    show(QStringLiteral("BHVO-2"));
    // The second click must not add another file, neither a copy of the copy nor a numbered one.
    for (int i = 0; i < 2; ++i) editor()->copyButton()->click();
    const QString copy = folder.filePath(QStringLiteral("BHVO-2_copy.json"));
    ASSERT_TRUE(QFile::exists(copy));
    const QJsonObject json = readJson(copy);
    // The name inside the file follows the new file name, so the copy can be told from its source
    // in the tree.
    EXPECT_EQ(json.value("Properties").toObject().value("Name").toString(), QStringLiteral("BHVO-2_copy"));
    EXPECT_EQ(json.value("Results").toArray().size(), 1);
    // Three materials plus the one copy.
    EXPECT_EQ(QDir(folder.path()).entryList({"*.json"}, QDir::Files).size(), 4);
}

TEST_F(ReferenceMaterials, CopyWithoutAFileStopsWithAMessage)
{
    show(QStringLiteral("NIST612"));
    ReferenceMaterial* rm = material(QStringLiteral("NIST612"));
    // Emptying the property produces a material that has no file behind it.
    rm->setProperty(QStringLiteral("File Path"), QString());
    QString shown;
    uitest::onNextModal([&shown](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            shown = box->text();
            box->accept();
        }
    });
    const QString cwd = QDir::currentPath();
    editor()->copyButton()->click();
    EXPECT_TRUE(shown.contains(QStringLiteral("no file")));
    // An empty path joined with the suffix would end in "_copy.json". Both places where such a
    // file could land are checked, the working directory and the materials folder.
    EXPECT_FALSE(QFile::exists(cwd + QStringLiteral("/_copy.json")));
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("_copy.json"))));
}

TEST_F(ReferenceMaterials, SaveAppendsJsonAndAFailedSaveIsLogged)
{
    show(QStringLiteral("NIST612"));
    struct Case {
        const char* chosen;
        const char* written;
    };
    QTemporaryDir out;
    // Only the exact lower-case ending counts as present, so "/upper.JSON" gets a second one while
    // "/done.json" stays as typed.
    const Case cases[] = {{"/plain", "/plain.json"}, {"/upper.JSON", "/upper.JSON.json"}, {"/done.json", "/done.json"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        uitest::onNextModal([&](QWidget* w) {
            auto* fd = qobject_cast<QFileDialog*>(w);
            ASSERT_NE(fd, nullptr);
            ostreltest::typeIntoFileDialog(fd, out.path() + QString::fromLatin1(c.chosen));
            // QFileDialog declares accept() as protected, so the slot is called by name through
            // the meta-object system.
            QMetaObject::invokeMethod(fd, "accept");
        });
        editor()->saveButton()->click();
        EXPECT_TRUE(QFileInfo::exists(out.path() + QString::fromLatin1(c.written)));
    }
    // Saving under another file name does not rename the material.
    EXPECT_EQ(readJson(out.filePath("plain.json")).value("Properties").toObject().value("Name").toString(), "NIST612");
    // The count taken beforehand proves that the entry is new, and the assertion below ensures
    // there is one before the last index is used.
    const auto mark = OvLog().messageCount();
    // The parent folders do not exist, so the file cannot be opened. The call has to report this
    // by its return value as well as in the log.
    EXPECT_FALSE(editor()->saveTo(out.path() + QStringLiteral("/missing/folder/x")));
    ASSERT_GT(OvLog().messageCount(), mark);
    EXPECT_EQ(OvLog().entryAt(OvLog().messageCount() - 1)->type(), LogEntry::Error);
}

TEST_F(ReferenceMaterials, RenameChangesOnlyTheNameInMemory)
{
    show(QStringLiteral("NIST612"));
    ReferenceMaterial* rm = material(QStringLiteral("NIST612"));
    uitest::onNextModal([](QWidget* w) {
        if (auto* d = qobject_cast<QInputDialog*>(w)) {
            d->setTextValue(QStringLiteral("NIST612_b"));
            d->accept();
        }
    });
    editor()->renameButton()->click();
    EXPECT_EQ(rm->name(), QStringLiteral("NIST612_b"));
    // The file keeps the old name, because renaming alone does not save.
    EXPECT_EQ(readJson(folder.filePath("NIST612.json")).value("Properties").toObject().value("Name").toString(), "NIST612");
}

// Runs the question twice, first with Cancel and then with Yes, so the file's survival of the
// first round is proved before it is removed.
TEST_F(ReferenceMaterials, DeleteAsksAndRemovesOnlyOnYes)
{
    show(QStringLiteral("NIST612"));
    QString question;
    uitest::onNextModal([&question](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            question = box->text();
            box->button(QMessageBox::Cancel)->click();
        }
    });
    editor()->deleteButton()->click();
    EXPECT_EQ(question, QStringLiteral("Delete NIST612?"));
    EXPECT_TRUE(QFile::exists(folder.filePath("NIST612.json")));
    uitest::onNextModal([](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) box->button(QMessageBox::Yes)->click();
    });
    editor()->deleteButton()->click();
    EXPECT_FALSE(QFile::exists(folder.filePath("NIST612.json")));
    // Lets pending events run before the material list and the editor are looked at.
    ostreltest::processEvents();
    EXPECT_EQ(material(QStringLiteral("NIST612")), nullptr);
    // The editor shows the first material of the reloaded list, never a deleted one.
    EXPECT_EQ(editor()->referenceMaterial(), rms->referenceMaterials().value(0));
}

// Each typed name either creates exactly one file in the chosen folder or creates nothing at all.
TEST_F(ReferenceMaterials, NewEmptyFilesRefuseNamesThatLeaveTheFolder)
{
    struct Case {
        QString typed;
        bool written;
    };
    // The refused names contain a separator, stand for the folder itself or its parent, or consist
    // of blanks only.
    const Case cases[] = {{QStringLiteral("Fresh"), true},   {QStringLiteral("../x"), false}, {QStringLiteral("a/b"), false},
                          {QStringLiteral("a\\b"), false},   {QStringLiteral("."), false},    {QStringLiteral(".."), false},
                          {QStringLiteral("   "), false}};
    // The folder lies inside a private one, so that nothing else writes beside it.
    const QString inner = folder.filePath(QStringLiteral("inner"));
    ASSERT_TRUE(QDir().mkpath(inner));
    // The browser exists already, so the folder is read from the settings when the menu entry
    // runs.
    QSettings().setValue(QStringLiteral("Paths/ReferenceMaterialPath"), inner);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        const QStringList before = QDir(inner).entryList(QDir::Files);
        // A name such as "../x" would write into the parent folder, so that one is compared too.
        const QStringList parentBefore = QDir(folder.path()).entryList(QDir::Files);
        modalanswers::answerNext<QInputDialog>([&c](QInputDialog* d) {
            d->setTextValue(c.typed);
            d->accept();
        });
        // The refusal, when it comes.
        if (!c.written) modalanswers::answerNext<QMessageBox>([](QMessageBox* m) { m->accept(); });
        browser->newButton()->menu()->actions().at(0)->trigger();
        // Waits until the last dialog is gone, so that the next entry does not start under an open
        // one.
        ostreltest::waitFor([] { return QApplication::activeModalWidget() == nullptr; }, 1000);
        ostreltest::processEvents();
        const QStringList after = QDir(inner).entryList(QDir::Files);
        EXPECT_EQ(after.size(), before.size() + (c.written ? 1 : 0));
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), parentBefore);
    }
    const QJsonObject fresh = readJson(inner + QStringLiteral("/Fresh.json")).value("Properties").toObject();
    EXPECT_EQ(fresh.value("Name").toString(), "Fresh");
    EXPECT_EQ(fresh.value("Matrix").toString(), "Unspecified");
    // The default is true, so the check fails if the key is missing as well as if it is set.
    EXPECT_EQ(fresh.value("Locked").toBool(true), false);
}

TEST_F(ReferenceMaterials, ANewFileOverAnExistingOneIsAskedForAndTheProbeLeavesTempAlone)
{
    // A user's own file named "temp" survives the writable check.
    {
        // The inner scope closes the file, so its content is on disk before the browser looks at
        // the folder.
        QFile temp(folder.filePath("temp"));
        ASSERT_TRUE(temp.open(QIODevice::WriteOnly));
        temp.write("mine");
    }
    // No has to come first, since it leaves the stored values in place and Yes replaces them with
    // an empty material.
    for (QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
        SCOPED_TRACE(int(answer));
        QString question;
        uitest::onNextModal([answer, &question](QWidget* w) {
            if (auto* d = qobject_cast<QInputDialog*>(w)) {
                d->setTextValue(QStringLiteral("NIST612"));
                d->accept();
                // Armed only after the name was accepted, so that this answer meets the question
                // and not the name dialog.
                uitest::onNextModal([answer, &question](QWidget* box) {
                    if (auto* m = qobject_cast<QMessageBox*>(box)) {
                        question = m->text();
                        // No is the default, so a hasty Enter does not overwrite. The cast gives
                        // both pointers one type for the comparison.
                        EXPECT_EQ(static_cast<QAbstractButton*>(m->defaultButton()), m->button(QMessageBox::No));
                        m->button(answer)->click();
                    }
                });
            }
        });
        browser->newButton()->menu()->actions().at(0)->trigger();
        ostreltest::processEvents();
        EXPECT_TRUE(question.contains(QStringLiteral("exists already")));
        const QJsonObject json = readJson(folder.filePath("NIST612.json"));
        // After No the old values are still there; after Yes the list is empty. One comparison
        // covers both rounds.
        EXPECT_EQ(json.value("Results").toArray().isEmpty(), answer == QMessageBox::Yes);
    }
    QFile temp(folder.filePath("temp"));
    ASSERT_TRUE(temp.open(QIODevice::ReadOnly));
    EXPECT_EQ(temp.readAll(), QByteArray("mine"));
}

TEST_F(ReferenceMaterials, AnUnwritableFolderShowsThePermissionMessage)
{
    QSettings().setValue(QStringLiteral("Paths/ReferenceMaterialPath"), folder.filePath("no/such/folder"));
    QString text;
    uitest::onNextModal([&text](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            text = box->text();
            box->accept();
        }
    });
    // The message must be the first modal widget. If the name were asked for first, the handler
    // would find no message box and the text would stay empty.
    browser->newButton()->menu()->actions().at(0)->trigger();
    EXPECT_TRUE(text.startsWith(QStringLiteral("<p>It appears that you do not have permission to write to the reference "
                                               "materials path:</p>")));
}

TEST_F(ReferenceMaterials, TheEditorsChangedValuesWarningCanBeSwitchedOff)
{
    // Zero means that the warning is still shown; ticking its box is expected to store 1.
    QSettings().setValue(QStringLiteral("ostrelwarnings/changerefmatwarning"), 0);
    bool asked = false;
    uitest::onNextModal([&asked](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box) return;
        asked = true;
        box->checkBox()->setChecked(true);
        box->accept();
        // Closes a further box should one open, so that its modal loop does not hold up the test.
        uitest::onNextModal([](QWidget* second) {
            if (auto* m = qobject_cast<QMessageBox*>(second)) m->accept();
        });
    });
    editor()->rmChangedWarning();
    ostreltest::processEvents();
    EXPECT_TRUE(asked);
    EXPECT_EQ(QSettings().value(QStringLiteral("ostrelwarnings/changerefmatwarning")).toInt(), 1);
    EXPECT_TRUE(editor()->saveButton()->styleSheet().isEmpty());
    // With the setting at 1 the call also has to leave the Save button's style alone.
    editor()->rmChangedWarning();
    EXPECT_TRUE(editor()->saveButton()->styleSheet().isEmpty());
}

} // namespace

namespace {

// Guards against work that grows with the table for every pasted line, such as rebuilding the
// whole view each time.
TEST_F(ReferenceMaterials, TenThousandPastedLinesAreTakenAtOnce)
{
    show(QStringLiteral("NIST612"));
    ReferenceMaterial* rm = material(QStringLiteral("NIST612"));
    QString text;
    // Every name differs, so each line adds a value and none replaces another.
    for (int i = 0; i < 10000; ++i) text += QStringLiteral("V%1\tppm\t%2\t0.1\n").arg(i).arg(i);
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(editor()->dataTable()->pasteText(text).isEmpty());
    EXPECT_LT(clock.elapsed(), 20000);
    // The 10000 new values and the Sr that was there before; the table counts one row more for
    // adding.
    EXPECT_EQ(rm->results()->size(), 10001);
    EXPECT_EQ(editor()->dataTable()->model()->rowCount(), 10002);
}

} // namespace

namespace {

// Puts "[xx] " before every text of the two pages' contexts.
class PageTranslator : public QTranslator
{
public:
    QString translate(const char* context, const char* source, const char* = nullptr, int = -1) const override
    {
        const QByteArray c(context);
        if (c == "ReferenceMaterialBrowser" || c == "ReferenceMaterialInfoWidget")
            return QStringLiteral("[xx] ") + QString::fromUtf8(source);
        // A null string tells Qt that this translator has no entry, so texts of other contexts
        // fall back to their source.
        return {};
    }
    // A QTranslator that has loaded no file reports itself as empty, and installTranslator() then
    // sends no language-change event. Without this override the pages would keep their old texts.
    bool isEmpty() const override { return false; }
};

TEST_F(ReferenceMaterials, ALanguageChangeSetsTheTextsAgain)
{
    PageTranslator translator;
    QCoreApplication::installTranslator(&translator);
    ostreltest::processEvents();
    EXPECT_EQ(browser->newButton()->text(), QStringLiteral("[xx] Add"));
    EXPECT_EQ(browser->filterLineEdit()->placeholderText(), QStringLiteral("[xx] Search..."));
    EXPECT_EQ(editor()->saveButton()->text(), QStringLiteral("[xx] Save"));
    EXPECT_EQ(editor()->deleteButton()->toolTip(), QStringLiteral("[xx] Delete the current ref mat"));
    EXPECT_EQ(editor()->findChild<QTabWidget*>()->tabText(1), QStringLiteral("[xx] Data"));
    QCoreApplication::removeTranslator(&translator);
    ostreltest::processEvents();
    // Without the translator the plain source text has to return, which shows that the texts are
    // looked up anew at each change.
    EXPECT_EQ(editor()->saveButton()->text(), QStringLiteral("Save"));
}

} // namespace

namespace {

TEST_F(ReferenceMaterials, AReloadLeavesTheEditorWithoutADanglingMaterial)
{
    show(QStringLiteral("NIST610"));
    // A reload replaces every material object; the editor falls back to its light box.
    rms->loadReferenceMaterials();
    ostreltest::processEvents();
    EXPECT_EQ(editor()->referenceMaterial(), nullptr);
    // Without a material even the row for adding values is gone.
    EXPECT_EQ(editor()->dataTable()->model()->rowCount(), 0);
    EXPECT_TRUE(editor()->lightBox()->isVisible());
}

} // namespace
