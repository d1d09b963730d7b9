// The favourites tab: storing a configuration under a name, exporting with one, and favourites
// files written and merged back, including files that are not what they claim.

#include "exportpagetest.h"

#include "log/log.h"
#include "models/exportfavoritesmodel.h"
#include "undo/removeexportconfigcommand.h"
#include "widgets/export/exportconfigrenamewidget.h"
#include "widgets/export/exportfavoriteswidget.h"
#include "delegates/itemdelegates.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QToolButton>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>

using namespace exporttest;

namespace {

// Drives a real ExportFavoritesWidget and its model against the "export/favorites" setting, which
// holds the favourites as a JSON array. A test usually fills the setting first, then builds the
// tab, acts through it and checks two views of the result: stored() and storedNames() read the
// setting in its own order, shownNames() reads the model, which puts the newest lastUsed on top.
// Answers to dialogs must be registered before the call that opens them, because that call may not
// return until the dialog closes. The fixture clears the settings before each test, so no list
// carries over.
const QString kFormat = QStringLiteral("dd/MM/yyyy hh:mm:ss");

// The tag joins name and stamp, so entries that share a name can still be told apart after an
// import: "A" used at "05/05/2024 05:00:00" carries "A05/05/2024 05:00:00". The created stamp is
// the same for all.
QJsonObject favourite(const QString& name, const QString& lastUsed, int type = 1)
{
    return {{"name", name}, {"lastUsed", lastUsed}, {"created", "01/01/2024 08:00:00"}, {"type", type},
            {"config", QJsonObject{{"csv", true}, {"tag", name + lastUsed}}}};
}

// Writes past the model, straight into the setting. A tab that is already built has to be told
// with updateFavorites().
void store(const QJsonArray& list)
{
    QSettings().setValue("export/favorites", QJsonDocument(list).toJson());
}

// Text that does not parse gives an empty array here, the same as an empty list. A test about
// damaged text must compare the raw bytes of the setting instead.
QJsonArray stored()
{
    return QJsonDocument::fromJson(QSettings().value("export/favorites").toByteArray()).array();
}

// Follows the order of the setting, not the order on screen. An entry without a name counts as an
// empty string, so the length still equals the number of entries.
QStringList storedNames()
{
    QStringList names;
    for (const QJsonValue& v : stored()) names << v.toObject().value("name").toString();
    return names;
}

// A failed ASSERT_TRUE leaves only this helper, and the calling test carries on. The file is
// closed when f goes out of scope, so the bytes are on disk before an import reads them.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The tab stays null until makeTab(), which leaves a test room to fill the settings beforehand.
class FavoritesTest : public SessionFixture
{
protected:
    // In a loop each call replaces the tab of the round before, so a case starts with a model
    // built from the setting as it is then.
    void makeTab()
    {
        tab = std::make_unique<ExportFavoritesWidget>();
        tab->resize(1000, 560);
        tab->show();
    }
    // The model's names from the top row down.
    QStringList shownNames() const
    {
        QStringList names;
        for (int r = 0; r < tab->model()->rowCount(); ++r) {
            const QModelIndex i = tab->model()->index(r, 0);
            if (i.data().isValid()) names << tab->model()->configAtIndex(i).name;
        }
        return names;
    }
    std::unique_ptr<ExportFavoritesWidget> tab;
};

} // namespace

TEST_F(FavoritesTest, TheNamePopupReplacesUnderTheSameNameAndAddsUnderANewOne)
{
    store({favourite("Mine", "01/02/2024 10:00:00")});
    makeTab();
    // A copy taken before any popup: all three cases open with this configuration, and the checks
    // at the end compare against it.
    const ExportConfig mine = tab->model()->configAtIndex(tab->model()->index(0, 0));

    struct Case
    {
        QString typed;
        int key; // 0: OK button
        QStringList names;
    };
    // The cases build on each other, so their order matters. "Mine" with Return replaces the only
    // entry, "Other" with the OK button adds a second one that goes on top, and Escape leaves
    // those two as they were.
    const Case cases[] = {{"Mine", Qt::Key_Return, {"Mine"}},
                          {"Other", 0, {"Other", "Mine"}},
                          {"Never", Qt::Key_Escape, {"Other", "Mine"}}};
    for (const Case& c : cases) {
        auto* layout = new QVBoxLayout;
        auto* popup = new ExportConfigRenameWidget(layout, tab->model(), mine);
        popup->show();
        EXPECT_EQ(popup->nameEdit()->selectedText(), QStringLiteral("Mine"));
        if (c.key == Qt::Key_Return) screenshots(popup, QStringLiteral("exportpage_name_popup"));
        popup->nameEdit()->setText(c.typed);
        // Turns null when the popup is destroyed, so a popup that only hid itself would fail the
        // check below.
        QPointer<ExportConfigRenameWidget> guard(popup);
        if (c.key == 0) {
            popup->findChild<QToolButton*>("okButton")->click();
        } else {
            // The key goes to the popup itself, not to its line edit, so the popup's own key
            // handling is what answers.
            QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier);
            QApplication::sendEvent(popup, &press);
        }
        ostreltest::processEvents();
        EXPECT_FALSE(guard) << c.typed.toStdString();
        EXPECT_EQ(shownNames(), c.names) << c.typed.toStdString();
    }
    // The new favourite kept the created stamp and the options.
    const ExportConfig other = tab->model()->configAtIndex(tab->model()->index(0, 0));
    EXPECT_EQ(other.created, mine.created);
    EXPECT_EQ(other.config, mine.config);
    // Adding stamps the entry anew, which is why "Other" was found in the top row.
    EXPECT_GT(other.lastUsed, mine.lastUsed);
}

TEST_F(FavoritesTest, ExportNeedsASelectedFavourite)
{
    store({favourite("One", "01/02/2024 10:00:00"), favourite("Two", "02/02/2024 10:00:00")});
    makeTab();
    QSignalSpy spy(tab.get(), &ExportFavoritesWidget::exportClicked);
    // The count doubles as the index of the next entry to be logged, so entryAt(before) is the
    // message caused by the click. The count is asserted first so that this index exists.
    const unsigned long before = OvLog().messageCount();
    tab->sendExportInfo();
    EXPECT_EQ(spy.count(), 0);
    ASSERT_EQ(OvLog().messageCount(), before + 1);
    EXPECT_TRUE(OvLog().entryAt(before)->message().startsWith("Export was clicked, but no export configuration"));

    auto* list = tab->findChild<QListView*>("favoritesList");
    // Row 1 is "One", because "Two" has the later stamp and takes row 0. In the setting, position
    // 1 is "Two", so mixing up the two orders would export the wrong favourite.
    list->selectionModel()->select(tab->model()->index(1, 0), QItemSelectionModel::Select);
    tab->sendExportInfo();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<ExportConfig>().name, QStringLiteral("One"));
    screenshots(tab.get(), QStringLiteral("exportpage_favourites"));
}

TEST_F(FavoritesTest, AnExportedFileImportedIntoAnEmptyListKeepsTheOrder)
{
    store({favourite("Old", "01/02/2024 10:00:00"), favourite("Newest", "03/02/2024 10:00:00"),
           favourite("Middle", "02/02/2024 10:00:00")});
    makeTab();
    const QStringList order = shownNames();
    EXPECT_EQ(order, (QStringList{"Newest", "Middle", "Old"}));
    const QString file = path("favs.json");
    tab->exportFavoritesToFile(file);
    EXPECT_EQ(QSettings().value("export/lastiopath").toString(), dir.path());

    // Both the setting and the model are emptied. Names left behind would count as conflicts and
    // open a question that this test does not answer.
    QSettings().remove("export/favorites");
    tab->model()->updateFavorites();
    tab->importFavoritesFromFile(file);
    EXPECT_EQ(shownNames(), order);
    EXPECT_EQ(tab->model()->configAtIndex(tab->model()->index(0, 0)).config.value("tag").toString(),
              QStringLiteral("Newest03/02/2024 10:00:00"));
}

TEST_F(FavoritesTest, AnUnwritableFavouritesFileIsReportedAndTheFolderSettingStays)
{
    store({favourite("One", "01/02/2024 10:00:00")});
    QSettings().setValue("export/lastiopath", "/start");
    makeTab();
    auto said = answerMessage();
    // QFile creates no missing folders, so opening this path for writing fails.
    tab->exportFavoritesToFile(path("no/such/folder/favs.json"));
    ostreltest::waitFor([&] { return !said->text.isEmpty(); }, 3000);
    EXPECT_TRUE(said->text.contains("could not be written")) << said->text.toStdString();
    EXPECT_EQ(QSettings().value("export/lastiopath").toString(), QStringLiteral("/start"));
}

TEST_F(FavoritesTest, NameConflictsAreAnsweredSkipReplaceAddOrCancelled)
{
    struct Case
    {
        QString answer; // empty: the box is cancelled
        QStringList storedNames;
        QString lastTag;
    };
    // The setting starts as A (2020), B, A (2024). Skip and cancel leave it alone, Replace puts
    // the file's entry in the third place and keeps three entries, and Add appends it as a fourth.
    // The last tag therefore shows which A ended up there.
    const Case cases[] = {{"Skip", {"A", "B", "A"}, "A01/01/2024 09:00:00"},
                          {QString(), {"A", "B", "A"}, "A01/01/2024 09:00:00"},
                          {"Replace", {"A", "B", "A"}, "A05/05/2024 05:00:00"},
                          {"Add", {"A", "B", "A", "A"}, "A05/05/2024 05:00:00"}};
    for (const Case& c : cases) {
        // Two favourites named A: Replace takes the later one only.
        store({favourite("A", "01/01/2020 09:00:00"), favourite("B", "01/01/2021 09:00:00"),
               favourite("A", "01/01/2024 09:00:00")});
        makeTab();
        writeFile(path("in.json"), QJsonDocument(QJsonArray{favourite("A", "05/05/2024 05:00:00")}).toJson());
        auto question = std::make_shared<QString>();
        // The case and the question are captured by value, so the action does not depend on
        // variables of this loop round.
        onNext<QInputDialog>([c, question](QInputDialog* box) {
            *question = box->labelText();
            EXPECT_EQ(box->windowTitle(), QStringLiteral("Export configuration import"));
            EXPECT_EQ(box->comboBoxItems(), (QStringList{"Skip", "Replace", "Add"}));
            EXPECT_EQ(box->textValue(), QStringLiteral("Skip"));
            if (c.answer.isEmpty()) {
                QMetaObject::invokeMethod(box, "reject", Qt::QueuedConnection);
            } else {
                box->setTextValue(c.answer);
                QMetaObject::invokeMethod(box, "accept", Qt::QueuedConnection);
            }
        });
        tab->importFavoritesFromFile(path("in.json"));
        // Also proves that the box came at all: without it the question would still be empty.
        EXPECT_EQ(*question,
                  QStringLiteral("An export configuration named A already exists.\nWhat would you like to do?"));
        EXPECT_EQ(storedNames(), c.storedNames) << c.answer.toStdString();
        EXPECT_EQ(stored().last().toObject().value("config").toObject().value("tag").toString().mid(1),
                  c.lastTag.mid(1))
            << c.answer.toStdString();
        // The earlier A is never touched.
        EXPECT_EQ(stored().first().toObject().value("lastUsed").toString(), QStringLiteral("01/01/2020 09:00:00"));
    }
}

// The first N meets an empty list and goes in silently; the second then conflicts with it.
// Conflicts are thus judged against entries taken from the same file as well.
TEST_F(FavoritesTest, ANewNameTwiceInOneFileIsStoredOnceWithoutAskingThenAskedAbout)
{
    makeTab();
    writeFile(path("twice.json"), QJsonDocument(QJsonArray{favourite("N", "01/01/2024 01:00:00"),
                                                           favourite("N", "01/01/2024 02:00:00")})
                                      .toJson());
    int asked = 0;
    onNext<QInputDialog>([&asked](QInputDialog* box) {
        ++asked;
        box->setTextValue("Add");
        QMetaObject::invokeMethod(box, "accept", Qt::QueuedConnection);
    });
    tab->importFavoritesFromFile(path("twice.json"));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(storedNames(), (QStringList{"N", "N"}));
    // Both are shown, although an import may bring equal stamps.
    EXPECT_EQ(shownNames().size(), 2);
}

TEST_F(FavoritesTest, FilesThatAreNoFavouritesListAddNothingAndLoseNothing)
{
    // Two equal stamps and an empty one: a list that used the stamp as a key would lose entries
    // here.
    const QJsonArray before{favourite("Keep", "01/02/2024 10:00:00"), favourite("Same stamp", "01/02/2024 10:00:00"),
                            favourite("No stamp", "")};
    struct Case
    {
        const char* what;
        QByteArray bytes;
        QStringList added;
    };
    // A single favourite outside an array is refused although its fields are fine. An object
    // inside an array is taken even with a type of the wrong kind, a stamp in another layout and
    // no configuration.
    const Case cases[] = {
        {"not JSON", "this is { not json", {}},
        {"an object", QJsonDocument(favourite("Obj", "01/01/2024 01:00:00")).toJson(), {}},
        {"non-object elements", "[1, \"two\", null, [3]]", {}},
        {"string type and no config", "[{\"name\": \"T\", \"type\": \"1\", \"lastUsed\": \"2024-01-01\"}]", {"T"}},
        {"empty file", "", {}},
    };
    for (const Case& c : cases) {
        store(before);
        makeTab();
        writeFile(path("bad.json"), c.bytes);
        tab->importFavoritesFromFile(path("bad.json"));
        EXPECT_EQ(storedNames(), (QStringList{"Keep", "Same stamp", "No stamp"} + c.added)) << c.what;
        EXPECT_EQ(shownNames().size(), 3 + c.added.size()) << c.what;
    }
}

TEST_F(FavoritesTest, ADamagedStoredListRefusesAnImportAndStaysAsItWas)
{
    // Cut off inside a string, so it cannot be parsed. Treating it as an empty list would let the
    // import overwrite what is left of it.
    const QByteArray damaged = "[{\"name\": \"half";
    QSettings().setValue("export/favorites", damaged);
    makeTab();
    writeFile(path("in.json"), QJsonDocument(QJsonArray{favourite("New", "01/01/2024 01:00:00")}).toJson());
    auto said = answerMessage();
    tab->importFavoritesFromFile(path("in.json"));
    ostreltest::waitFor([&] { return !said->text.isEmpty(); }, 3000);
    EXPECT_TRUE(said->text.contains("could not be read"));
    EXPECT_EQ(QSettings().value("export/favorites").toByteArray(), damaged);
}

TEST_F(FavoritesTest, TenThousandFavouritesAndATenMegabyteFileImportQuickly)
{
    makeTab();
    QJsonArray many;
    // One second apart, so no two stamps are equal: F9999 gets 02:46:39 on the same day, the
    // latest, and must be shown first.
    for (int i = 0; i < 10000; ++i)
        many.append(favourite(QStringLiteral("F%1").arg(i),
                              QDateTime(QDate(2024, 1, 1), QTime(0, 0)).addSecs(i).toString(kFormat)));
    writeFile(path("many.json"), QJsonDocument(many).toJson());
    QElapsedTimer clock;
    clock.start();
    tab->importFavoritesFromFile(path("many.json"));
    EXPECT_EQ(stored().size(), 10000);
    EXPECT_EQ(shownNames().first(), QStringLiteral("F9999"));
    EXPECT_LT(clock.elapsed(), 20000);

    // One favourite whose options hold ten megabytes of text.
    QJsonObject big = favourite("Big", "01/01/2030 00:00:00");
    // QJsonObject hands out copies of nested values, so the changed options have to be inserted
    // back into the favourite.
    QJsonObject cfg = big.value("config").toObject();
    cfg.insert("code", QString(10 * 1024 * 1024, QLatin1Char('x')));
    big.insert("config", cfg);
    // Clears the ten thousand entries from the setting, then from the model, so that "Big" is the
    // only name afterwards.
    store({});
    tab->model()->updateFavorites();
    writeFile(path("big.json"), QJsonDocument(QJsonArray{big}).toJson());
    clock.restart();
    tab->importFavoritesFromFile(path("big.json"));
    EXPECT_EQ(storedNames(), QStringList{"Big"});
    EXPECT_LT(clock.elapsed(), 20000);
}

TEST_F(FavoritesTest, TheMenuWritesAndReadsFilesThroughTheDialogs)
{
    store({favourite("One", "01/02/2024 10:00:00")});
    makeTab();
    auto* menu = tab->findChild<QToolButton*>("toolButton")->menu();
    ASSERT_TRUE(menu);
    QAction* exportAction = tab->findChild<QAction*>("exportAction");
    QAction* importAction = tab->findChild<QAction*>("importAction");
    ASSERT_TRUE(exportAction && importAction);
    EXPECT_TRUE(menu->actions().contains(exportAction));

    // Registered before trigger(), which returns only after the dialog is done: the file is
    // checked on the very next line.
    answerFileDialog(path("menu.json"));
    exportAction->trigger();
    ASSERT_TRUE(QFile::exists(path("menu.json")));
    EXPECT_EQ(QSettings().value("export/lastiopath").toString(), dir.path());

    // A cancelled import changes nothing; the folder setting is not touched by imports.
    QSettings().setValue("export/lastiopath", "/elsewhere");
    answerFileDialog(QString());
    importAction->trigger();
    EXPECT_EQ(storedNames(), QStringList{"One"});
    // "One" is already in the list, so a conflict question follows the file dialog within the same
    // trigger(). Its answer is registered while the file dialog is still open, the last chance
    // before the question appears.
    answerFileDialog(path("menu.json"), [] {
        onNext<QInputDialog>([](QInputDialog* box) {
            box->setTextValue("Add");
            QMetaObject::invokeMethod(box, "accept", Qt::QueuedConnection);
        });
    });
    importAction->trigger();
    EXPECT_EQ(storedNames(), (QStringList{"One", "One"}));
    EXPECT_EQ(QSettings().value("export/lastiopath").toString(), QStringLiteral("/elsewhere"));
}

TEST_F(FavoritesTest, RenamingInPlaceKeepsTheStamps)
{
    store({favourite("Before", "01/02/2024 10:00:00")});
    makeTab();
    auto* list = tab->findChild<QListView*>("favoritesList");
    auto* delegate = qobject_cast<ExportFavoriteDelegate*>(list->itemDelegate());
    ASSERT_TRUE(delegate);
    const QModelIndex index = tab->model()->index(0, 0);
    const ExportConfig before = tab->model()->configAtIndex(index);
    // Emitting the delegate's signal starts the rename without needing the position of a button
    // inside the painted row.
    emit delegate->renameClicked(before, index);
    ostreltest::processEvents();
    auto* editor = list->findChild<QLineEdit*>();
    ASSERT_TRUE(editor);
    editor->setText("After");
    QTest::keyClick(editor, Qt::Key_Return);
    ostreltest::processEvents();
    // The index is fetched again, since a plain QModelIndex must not be relied on after the model
    // has changed.
    const ExportConfig after = tab->model()->configAtIndex(tab->model()->index(0, 0));
    EXPECT_EQ(after.name, QStringLiteral("After"));
    // A rename does not count as a use, unlike storing under a name through the popup, so the
    // favourite keeps its place in the order.
    EXPECT_EQ(after.lastUsed, before.lastUsed);
    EXPECT_EQ(after.created, before.created);
    EXPECT_EQ(storedNames(), QStringList{"After"});
}
