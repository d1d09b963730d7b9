// The item delegates on QStandardItemModel fixtures with the roles the views give them: button hits of
// the favourite card, the editors' written values, the plug-in status, the colour cell and the row
// pictures.

#include "../uitesthelpers.h"

#include "delegates/itemdelegates.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A small enum for the EnumDelegate test. The declaration order matters, since the test expects
// the keys as First, Second, Third and picks Third by index 2.
class Kinds
{
    // Q_GADGET gives the class a meta-object without QObject, which QMetaEnum::fromType needs. As
    // the class sits in a .cpp file, the moc output has to be included at the end.
    Q_GADGET
public:
    enum Kind { First = 0, Second, Third };
    Q_ENUM(Kind)
};

// The dates are fixed so that the pictures don't change with the day of the run.
ExportConfig favourite(const QString& name)
{
    ExportConfig c;
    c.name = name;
    c.created = QDateTime(QDate(2024, 3, 5), QTime(9, 7));
    c.lastUsed = QDateTime(QDate(2025, 11, 30), QTime(17, 45));
    return c;
}

// `valid` and `disabled` are set independently, so a plug-in can be both broken and disabled.
OstrelPlugin::PluginMetaData plugin(const QString& name, bool valid, bool disabled, const QString& script = {})
{
    OstrelPlugin::PluginMetaData m;
    m.name = name;
    m.valid = valid;
    m.disabled = disabled;
    m.scriptPath = script;
    return m;
}

// The state is enabled and active but not selected. Tests that only create an editor pass an empty
// rectangle.
QStyleOptionViewItem optionFor(const QRect& r)
{
    QStyleOptionViewItem option;
    option.rect = r;
    option.state = QStyle::State_Enabled | QStyle::State_Active;
    option.font = QApplication::font();
    option.palette = QApplication::palette();
    return option;
}

// Hands the release straight to editorEvent(), with no view between, and returns the delegate's
// answer: true when it consumed the event. `p` is in the same coordinates as the cell rectangle
// `r`.
bool release(QAbstractItemDelegate& d, QAbstractItemModel* model, const QModelIndex& index, const QRect& r,
             const QPoint& p, Qt::MouseButton button = Qt::LeftButton)
{
    // The held buttons are NoButton because, on a release, the button that went up no longer
    // counts as held.
    QMouseEvent event(QEvent::MouseButtonRelease, p, button, Qt::NoButton, Qt::NoModifier);
    return d.editorEvent(&event, model, optionFor(r), index);
}

} // namespace

TEST(ItemDelegatesTest, FavouriteCardButtonsAnswerTheirSquaresOnly)
{
    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), QVariant::fromValue(favourite(QStringLiteral("Trace elements"))));
    const QRect r(0, 0, 400, 60);
    const int cy = r.center().y();
    struct Case { int fromRight; bool showButtons; const char* signal; };
    // r.right() is 399, so distances 20, 50 and 80 click at x = 379, 349 and 319. Distance 35
    // gives 364, in the gap between two buttons, and 100 gives 299, left of them all. The last
    // three rows repeat the button positions with the buttons switched off, where nothing may
    // answer.
    const Case cases[] = {
        {20, true, "delete"}, {50, true, "edit"}, {80, true, "rename"}, {35, true, ""}, {100, true, ""},
        {20, false, ""}, {50, false, ""}, {80, false, ""},
    };
    for (const Case& c : cases) {
        // A new delegate and new spies for each case, so the counts start at zero.
        ExportFavoriteDelegate d(nullptr, c.showButtons);
        QSignalSpy del(&d, &ExportFavoriteDelegate::deleteClicked);
        QSignalSpy edit(&d, &ExportFavoriteDelegate::editClicked);
        QSignalSpy rename(&d, &ExportFavoriteDelegate::renameClicked);
        // The view's own handling goes on: the event is never consumed.
        EXPECT_FALSE(release(d, &model, model.index(0, 0), r, QPoint(r.right() - c.fromRight, cy)));
        const QString which = del.count() ? "delete" : edit.count() ? "edit" : rename.count() ? "rename" : "";
        EXPECT_EQ(which, QString::fromLatin1(c.signal)) << "R.right - " << c.fromRight << " buttons " << c.showButtons;
        // The chain above names only the first signal that fired; this check catches a click that
        // sets off two.
        EXPECT_LE(del.count() + edit.count() + rename.count(), 1);
        if (del.count()) {
            EXPECT_EQ(del.at(0).at(0).value<ExportConfig>().name, QStringLiteral("Trace elements"));
        }
        // The second argument of renameClicked is the index of the clicked card.
        if (rename.count()) {
            EXPECT_EQ(rename.at(0).at(1).value<QModelIndex>(), model.index(0, 0));
        }
    }
}

TEST(ItemDelegatesTest, FavouriteNameIsElidedOnlyWhenWiderThanItsRoom)
{
    const QRect r(0, 0, 300, 60);
    const QFont f = QApplication::font();
    EXPECT_EQ(ExportFavoriteDelegate::shownName(QStringLiteral("U-Pb"), r, f), QStringLiteral("U-Pb"));
    // Sixty wide letters can't fit into a 300-pixel card, while the four characters above do.
    const QString longName = QString(60, QLatin1Char('W'));
    const QString shown = ExportFavoriteDelegate::shownName(longName, r, f);
    // U+2026 is the single ellipsis character, not three dots.
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_LT(shown.size(), longName.size());
}

TEST(ItemDelegatesTest, FavouriteRenamesInPlaceAtTheEditRole)
{
    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), QVariant::fromValue(favourite(QStringLiteral("Zircon"))));
    ExportFavoriteDelegate d(nullptr, true);
    QWidget parent;
    // The editor has two owners, the unique_ptr and its parent widget. `parent` is declared first,
    // so the editor is destroyed first and takes itself off the parent's list; the other order
    // would delete it twice.
    std::unique_ptr<QWidget> editor(d.createEditor(&parent, optionFor(QRect(0, 0, 200, 40)), model.index(0, 0)));
    auto* edit = qobject_cast<QLineEdit*>(editor.get());
    ASSERT_NE(edit, nullptr);
    d.setEditorData(edit, model.index(0, 0));
    EXPECT_EQ(edit->text(), QStringLiteral("Zircon"));
    // The whole name is selected, so typing replaces it at once.
    EXPECT_EQ(edit->selectedText(), QStringLiteral("Zircon"));
    edit->setText(QStringLiteral("Zircon 2"));
    d.setModelData(edit, &model, model.index(0, 0));
    // QStandardItem keeps the edit and display roles as one value, so in this fixture the new text
    // takes the place of the ExportConfig.
    EXPECT_EQ(model.data(model.index(0, 0), Qt::EditRole).toString(), QStringLiteral("Zircon 2"));
}

TEST(ItemDelegatesTest, ComboBoxWritesTheChosenStringOrTotalBeamWhenEmpty)
{
    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), QStringLiteral("Ca43"), Qt::EditRole);
    QWidget parent;
    ComboBoxDelegate d({QStringLiteral("Ca43"), QStringLiteral("Si29"), QStringLiteral("Pb206")}, nullptr);
    std::unique_ptr<QWidget> editor(d.createEditor(&parent, optionFor(QRect()), model.index(0, 0)));
    auto* combo = qobject_cast<QComboBox*>(editor.get());
    ASSERT_NE(combo, nullptr);
    d.setEditorData(combo, model.index(0, 0));
    EXPECT_EQ(combo->currentIndex(), 0);
    // Index 2 is Pb206, which differs from the Ca43 in the model, so the check below can only pass
    // if setModelData() wrote.
    combo->setCurrentIndex(2);
    d.setModelData(combo, &model, model.index(0, 0));
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), QStringLiteral("Pb206"));

    // New strings reach new editors; the open one keeps its own.
    d.updateListItems({QStringLiteral("U238")});
    EXPECT_EQ(combo->count(), 3);
    std::unique_ptr<QWidget> second(d.createEditor(&parent, optionFor(QRect()), model.index(0, 0)));
    EXPECT_EQ(qobject_cast<QComboBox*>(second.get())->count(), 1);

    // With no strings the combo box has no current text, and the delegate writes TotalBeam instead
    // of an empty string. The cell still holds Pb206 before this, so the fallback is seen to
    // overwrite it.
    ComboBoxDelegate empty({}, nullptr);
    std::unique_ptr<QWidget> emptyEditor(empty.createEditor(&parent, optionFor(QRect()), model.index(0, 0)));
    ASSERT_NE(qobject_cast<QComboBox*>(emptyEditor.get()), nullptr);
    empty.setModelData(emptyEditor.get(), &model, model.index(0, 0));
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), QStringLiteral("TotalBeam"));
}

TEST(ItemDelegatesTest, EnumWritesTheKeyTextNotItsNumber)
{
    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), QStringLiteral("Second"));
    // The delegate gets its entries from the meta-enum alone and needs no list of strings.
    EnumDelegate d(QMetaEnum::fromType<Kinds::Kind>(), nullptr);
    EXPECT_EQ(d.keys(), QStringList({"First", "Second", "Third"}));
    QWidget parent;
    std::unique_ptr<QWidget> editor(d.createEditor(&parent, optionFor(QRect()), model.index(0, 0)));
    auto* combo = qobject_cast<QComboBox*>(editor.get());
    ASSERT_NE(combo, nullptr);
    d.setEditorData(combo, model.index(0, 0));
    EXPECT_EQ(combo->currentText(), QStringLiteral("Second"));

    // Choosing an entry commits at once.
    QSignalSpy commits(&d, &QAbstractItemDelegate::commitData);
    combo->setCurrentIndex(2);
    // QComboBox emits textActivated only when the user picks an entry, not on setCurrentIndex(),
    // so the test emits it by hand.
    emit combo->textActivated(combo->currentText());
    EXPECT_EQ(commits.count(), 1);
    // commitData is only a request. A view would answer it by calling setModelData(); there is no
    // view here, so the test makes the call.
    d.setModelData(combo, &model, model.index(0, 0));
    const QVariant written = model.data(model.index(0, 0));
    // The type is checked as well as the text, because a QVariant holding a registered enum value
    // can also convert to its key through toString().
    EXPECT_EQ(written.userType(), QMetaType::QString);
    EXPECT_EQ(written.toString(), QStringLiteral("Third"));
}

TEST(ItemDelegatesTest, NumberEditorsHaveTheirRangesAndDecimals)
{
    QWidget parent;
    QStandardItemModel model(1, 1);
    ISValueDelegate is;
    RefMatValueDelegate rm;
    struct Case { QAbstractItemDelegate* d; double min, max; int decimals; };
    // The first editor takes 0 to 10,000,000 with six decimals, the second the same limit on both
    // sides of zero with ten.
    const Case cases[] = {{&is, 0.0, 1e7, 6}, {&rm, -1e7, 1e7, 10}};
    for (const Case& c : cases) {
        std::unique_ptr<QWidget> editor(c.d->createEditor(&parent, optionFor(QRect()), model.index(0, 0)));
        auto* spin = qobject_cast<QDoubleSpinBox*>(editor.get());
        ASSERT_NE(spin, nullptr);
        EXPECT_EQ(spin->minimum(), c.min);
        EXPECT_EQ(spin->maximum(), c.max);
        EXPECT_EQ(spin->decimals(), c.decimals);
        // 12.5 lies in both ranges and is exact in binary and at either number of decimals, so the
        // comparison below can be exact.
        spin->setValue(12.5);
        c.d->setModelData(spin, &model, model.index(0, 0));
        EXPECT_EQ(model.data(model.index(0, 0), Qt::EditRole).toDouble(), 12.5);
    }
}

TEST(ItemDelegatesTest, PluginStatusNotWorkingWinsOverDisabled)
{
    struct Case { bool valid, disabled; const char* text; Qt::GlobalColor color; };
    // All four combinations of the two flags. The last row decides the order of the tests: a
    // plug-in that is both broken and disabled must read as not working, in red, not as disabled
    // in gray.
    const Case cases[] = {
        {true, false, "Installed and working", Qt::green},
        {true, true, "Disabled", Qt::gray},
        {false, false, "Installed but not working", Qt::red},
        {false, true, "Installed but not working", Qt::red},
    };
    for (const Case& c : cases) {
        const auto meta = plugin(QStringLiteral("p"), c.valid, c.disabled);
        EXPECT_EQ(PluginManagerDelegate::statusText(meta), QString::fromLatin1(c.text));
        EXPECT_EQ(PluginManagerDelegate::statusColor(meta), QColor(c.color));
    }
}

TEST(ItemDelegatesTest, RowPaintersFallBackOnDataOfTheWrongType)
{
    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), QStringLiteral("not a plug-in"), Qt::UserRole);
    QImage image(200, 40, QImage::Format_ARGB32);
    image.fill(Qt::white);
    PluginDelegate plain(nullptr);
    PluginManagerDelegate manager(nullptr);
    // The casts give both pointers one type, which the braced list needs to be deduced.
    for (QAbstractItemDelegate* d : {static_cast<QAbstractItemDelegate*>(&plain), static_cast<QAbstractItemDelegate*>(&manager)}) {
        // One capture per delegate, so the message of the first can't satisfy the check for the
        // second.
        uitest::MessageCapture capture;
        // The painter lives for one pass only, because an image can have just one active painter
        // at a time.
        QPainter painter(&image);
        d->paint(&painter, optionFor(image.rect()), model.index(0, 0));
        EXPECT_TRUE(capture.contains(QStringLiteral("Couldn't cast to PluginMetaData")));
    }
}

TEST(ItemDelegatesTest, ColourCellDrawsABandAndEditsOnLeftClickOnly)
{
    QStandardItemModel model(2, 1);
    model.setData(model.index(0, 0), QColor(Qt::blue));
    model.setData(model.index(1, 0), QStringLiteral("no colour here"));
    ColorButtonDelegate d;
    EXPECT_EQ(d.sizeHint(optionFor(QRect()), model.index(0, 0)), QSize(16, 16));

    // An odd height gives a true middle row: (0 + 20) / 2 = 10, with two rows of band on each
    // side.
    QImage image(50, 21, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter painter(&image);
        d.paint(&painter, optionFor(image.rect()), model.index(0, 0));
        // The cell without a colour is painted over the same rectangle. The blue band checked
        // below must survive it.
        d.paint(&painter, optionFor(image.rect()), model.index(1, 0));
    }
    // Centre row 10: the band covers rows 8 to 12 across the full width.
    for (int y : {8, 10, 12})
        for (int x : {0, 49})
            EXPECT_EQ(image.pixelColor(x, y), QColor(Qt::blue)) << x << "," << y;
    // Rows 7 and 13 are the first ones outside the band, so a band one row too thick fails here.
    for (int y : {7, 13})
        EXPECT_EQ(image.pixelColor(25, y), QColor(Qt::white)) << y;

    const QRect r(0, 0, 50, 20);
    // A cell without a colour passes the release on (not consumed).
    EXPECT_FALSE(release(d, &model, model.index(1, 0), r, r.center()));
    // Another button is consumed and opens nothing.
    EXPECT_TRUE(release(d, &model, model.index(0, 0), r, r.center(), Qt::RightButton));
    EXPECT_EQ(model.data(model.index(0, 0)).value<QColor>(), QColor(Qt::blue));

    // A left click: the colour dialog opens with the current colour; cancelled it writes nothing,
    // accepted it writes the choice.
    struct Case { bool accept; QColor expected; };
    // Cancel comes first and must leave the blue; accept must replace it with (10, 20, 30).
    const Case cases[] = {{false, QColor(Qt::blue)}, {true, QColor(10, 20, 30)}};
    for (const Case& c : cases) {
        QColor seen;
        QString title;
        // The handler has to be set before the click, since release() doesn't return until the
        // modal dialog is closed. It therefore also runs while the locals it captures by reference
        // are alive.
        uitest::onNextModal([&](QWidget* w) {
            auto* dialog = qobject_cast<QColorDialog*>(w);
            // Any other modal widget is closed, or it would hold up the test. `seen` then stays
            // invalid and the check on it fails.
            if (!dialog) { w->close(); return; }
            seen = dialog->currentColor();
            title = dialog->windowTitle();
            if (c.accept) {
                dialog->setCurrentColor(QColor(10, 20, 30));
                dialog->accept();
            } else {
                dialog->reject();
            }
        });
        EXPECT_TRUE(release(d, &model, model.index(0, 0), r, r.center()));
        EXPECT_EQ(seen, QColor(Qt::blue));
        EXPECT_EQ(title, QStringLiteral("Colour"));
        EXPECT_EQ(model.data(model.index(0, 0)).value<QColor>(), c.expected);
        // Puts the blue back so that each case starts from the same colour.
        model.setData(model.index(0, 0), QColor(Qt::blue));
    }
}

TEST(ItemDelegatesTest, DefaultColoursComeInTheirOrder)
{
    // The ten channel colours as the screens hand them out.
    const QList<QColor> expected = {{19, 127, 234}, {3, 206, 12},   {250, 69, 51},  {223, 213, 105}, {221, 84, 202},
                                    {184, 51, 11},  {125, 165, 192}, {157, 99, 243}, {88, 79, 116},   {44, 172, 40}};
    // This list is the test's own copy. Removing its first entry moves (3, 206, 12) to the front
    // here, while the next call of defaultColors() must still begin with (19, 127, 234).
    QList<QColor> colours = defaultColors();
    EXPECT_EQ(colours, expected);
    for (const QColor& c : colours)
        EXPECT_EQ(c.alpha(), 255);
    colours.removeFirst();
    EXPECT_EQ(colours.first(), QColor(3, 206, 12));
    EXPECT_EQ(defaultColors().first(), QColor(19, 127, 234));
}

TEST(ItemDelegatesTest, RowPicturesDarkAndLight)
{
    for (const QString& theme : {QStringLiteral("dark"), QStringLiteral("light")}) {
        // The theme is applied before the views are built, so they are created and painted in it.
        uitest::applyTheme(theme);
        QStandardItemModel favourites;
        // The row must exist before setData() can fill it. The model takes ownership of the item.
        favourites.appendRow(new QStandardItem);
        favourites.setData(favourites.index(0, 0), QVariant::fromValue(favourite(QStringLiteral("Trace elements, all spots"))));
        favourites.appendRow(new QStandardItem);
        favourites.setData(favourites.index(1, 0),
                           QVariant::fromValue(favourite(QStringLiteral("A favourite whose name is far too long to be shown whole here"))));
        QListView favouriteView;
        // The delegate is on the stack and also a child of the view. Declared after the view, it
        // is destroyed first and leaves the parent in time; the other way round the view would
        // delete a stack object.
        ExportFavoriteDelegate favouriteDelegate(&favouriteView, true);
        favouriteView.setItemDelegate(&favouriteDelegate);
        favouriteView.setModel(&favourites);
        favouriteView.resize(460, 160);
        favouriteView.show();
        // One card is selected and the other not, so the picture shows both states.
        favouriteView.selectionModel()->select(favourites.index(0, 0), QItemSelectionModel::Select);
        // Runs the event loop for 20 ms so that the view is shown and laid out before the picture
        // is taken.
        QTest::qWait(20);
        uitest::saveScreenshot(&favouriteView, QStringLiteral("delegate_favourite_card_%1").arg(theme));

        QStandardItemModel plugins;
        // One plug-in for each status: working, disabled and not working. The last is also marked
        // disabled, so its row shows which status wins. Only the second has a script path.
        const OstrelPlugin::PluginMetaData metas[] = {
            plugin(QStringLiteral("Agilent importer"), true, false),
            plugin(QStringLiteral("Python scheme"), true, true, QStringLiteral("/p/scheme.py")),
            plugin(QStringLiteral("Broken exporter"), false, true),
        };
        for (const auto& m : metas) {
            auto* item = new QStandardItem;
            item->setData(QVariant::fromValue(m), Qt::UserRole);
            plugins.appendRow(item);
        }
        QListView managerView;
        PluginManagerDelegate managerDelegate(&managerView);
        managerView.setItemDelegate(&managerDelegate);
        managerView.setModel(&plugins);
        managerView.resize(360, 200);
        managerView.show();
        QTest::qWait(20);
        uitest::saveScreenshot(&managerView, QStringLiteral("delegate_plugin_manager_rows_%1").arg(theme));

        QListView pluginView;
        PluginDelegate pluginDelegate(&pluginView);
        pluginView.setItemDelegate(&pluginDelegate);
        // Both plug-in views show the same model, which is declared before them and so outlives
        // them.
        pluginView.setModel(&plugins);
        pluginView.resize(300, 100);
        pluginView.show();
        QTest::qWait(20);
        uitest::saveScreenshot(&pluginView, QStringLiteral("delegate_plugin_rows_%1").arg(theme));
        EXPECT_GT(managerDelegate.sizeHint(optionFor(QRect()), plugins.index(0, 0)).height(), 20);
    }
}

#include "delegates_test.moc"
