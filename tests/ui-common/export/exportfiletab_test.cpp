// The file-export tab: the options it writes, reading them back, the groups and channels menus.

#include "exportpagetest.h"

#include "widgets/export/exportfilewidget.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace exporttest;

namespace {

class FileTabTest : public SessionFixture
{
protected:
    void SetUp() override
    {
        SessionFixture::SetUp();
        tab = std::make_unique<ExportFileWidget>();
        tab->resize(961, 760);
    }
    template <typename T>
    T* child(const QString& name) const
    {
        T* w = tab->findChild<T*>(name);
        EXPECT_TRUE(w) << name.toStdString();
        return w;
    }
    QCheckBox* box(const char* name) const { return child<QCheckBox>(QLatin1String(name)); }
    QMenu* menu(const char* button) const { return child<QToolButton>(QLatin1String(button))->menu(); }
    // The entry of that text in the menu or one of its submenus.
    static QAction* entry(QMenu* menu, const QString& text)
    {
        for (QAction* a : menu->findChildren<QAction*>())
            if (a->text() == text && a->isCheckable()) return a;
        return nullptr;
    }
    static QAction* clearAll(QMenu* menu)
    {
        for (QAction* a : menu->actions())
            if (a->text() == QStringLiteral("Clear all")) return a;
        return nullptr;
    }

    std::unique_ptr<ExportFileWidget> tab;
};

// The option keys and their tab defaults, as the options table gives them.
const QStringList kFlags{"stats", "timeseries", "excel", "csv", "mean", "median", "points", "se", "sd",
                         "basic2SE", "prop2SE", "rmInc2SE", "seFallback", "outliers", "longerich", "howell",
                         "pettke", "maskLODs", "groupstats", "excludeCompSels", "rmvalues", "reportRMVals", "qaqc",
                         "log", "startTime", "endTime", "duration", "comment", "spotxy", "spotz", "spotxyz_cols",
                         "spotsize", "groupColumns", "sum"};

} // namespace

TEST_F(FileTabTest, AFreshTabWritesThe38OptionsWithTheirDefaults)
{
    ExportConfig* c = tab->configForFile();
    EXPECT_EQ(c->name, QStringLiteral("MyConfig"));
    EXPECT_EQ(c->type, 1);
    EXPECT_TRUE(c->lastUsed.isValid());
    EXPECT_EQ(c->created, c->lastUsed);
    EXPECT_EQ(c->config.size(), 38);
    ASSERT_EQ(kFlags.size(), 34);
    for (const QString& key : kFlags) {
        ASSERT_TRUE(c->config.contains(key)) << key.toStdString();
        EXPECT_EQ(c->config.value(key).type(), QVariant::Bool) << key.toStdString();
        EXPECT_EQ(c->config.value(key).toBool(), key == QLatin1String("reportRMVals")) << key.toStdString();
    }
    EXPECT_EQ(c->config.value("groups"), QVariant(QString()));
    EXPECT_EQ(c->config.value("channels"), QVariant(QString()));
    EXPECT_EQ(c->config.value("maskLODString").toString(), QStringLiteral("BelowLOD"));
    EXPECT_EQ(c->config.value("sorting").toString(), QStringLiteral("by group then time"));

    // The same object again, with the same dates.
    const QDateTime first = c->lastUsed;
    ostreltest::waitFor([] { return false; }, 20);
    ExportConfig* again = tab->configForFile();
    EXPECT_EQ(again, c);
    EXPECT_EQ(again->lastUsed, first);

    // The four error kinds start disabled; only the RM value list is checked.
    for (const char* name : {"basic2SECheckBox", "prop2SECheckBox", "rmInc2SECheckBox", "seFallbackCheckBox"})
        EXPECT_FALSE(box(name)->isEnabled()) << name;
    EXPECT_TRUE(box("listRMValuesCheckBox")->isChecked());
    EXPECT_EQ(child<QComboBox>("sortByComboBox")->currentIndex(), 1);
}

TEST_F(FileTabTest, EveryFlagTravelsAloneThroughSetupFromConfigAndBack)
{
    for (const QString& key : kFlags) {
        ExportConfig in;
        in.name = QStringLiteral("Fav");
        in.type = 1;
        for (const QString& k : kFlags) in.config.insert(k, k == key);
        tab->setupFromConfig(in);
        const ExportConfig out = *tab->configForFile();
        EXPECT_EQ(out.name, QStringLiteral("Fav"));
        for (const QString& k : kFlags)
            EXPECT_EQ(out.config.value(k).toBool(), k == key) << "set " << key.toStdString() << ", read " << k.toStdString();
    }
}

TEST_F(FileTabTest, TextOptionsAndSortEntriesTravelThroughSetupFromConfig)
{
    struct Case
    {
        QString sorting;      // as stored
        QString storedAgain;  // as the tab writes it back
    };
    // Every language the readers know gives the untranslated entry back.
    const Case cases[] = {{"by time", "by time"},
                          {"by label then time", "by label then time"},
                          {"por grupo, etiqueta y hora", "by group then label then time"},
                          {"por hora", "by time"},
                          {QString::fromUtf8("文件名,時間"), "by label then time"},
                          {QString::fromUtf8("群组,時間"), "by group then time"}};
    for (const Case& c : cases) {
        ExportConfig in;
        in.type = 1;
        in.config = {{"groups", "RM_A;Zircon;"}, {"channels", "Ca43;"}, {"maskLODString", "[value]/2"},
                     {"sorting", c.sorting}};
        tab->setupFromConfig(in);
        const QVariantMap out = tab->configForFile()->config;
        EXPECT_EQ(out.value("groups").toString(), QStringLiteral("RM_A;Zircon;"));
        EXPECT_EQ(out.value("channels").toString(), QStringLiteral("Ca43;"));
        EXPECT_EQ(out.value("maskLODString").toString(), QStringLiteral("[value]/2"));
        EXPECT_EQ(out.value("sorting").toString(), c.storedAgain) << c.sorting.toStdString();
    }
    // An unknown sort text keeps the entry chosen before.
    ExportConfig odd;
    odd.config = {{"sorting", "by colour"}};
    tab->setupFromConfig(odd);
    EXPECT_EQ(tab->configForFile()->config.value("sorting").toString(), QStringLiteral("by group then time"));
}

TEST_F(FileTabTest, MissingSumKeepsTheBoxWhileOtherMissingKeysClearTheirControls)
{
    box("sumCheckBox")->setChecked(true);
    box("meanCheckBox")->setChecked(true);
    tab->setupFromConfig(ExportConfig());
    EXPECT_TRUE(box("sumCheckBox")->isChecked());
    EXPECT_FALSE(box("meanCheckBox")->isChecked());
    EXPECT_FALSE(box("listRMValuesCheckBox")->isChecked());
    EXPECT_TRUE(child<QLineEdit>("maskLODLineEdit")->text().isEmpty());
    ExportConfig withSum;
    withSum.config = {{"sum", false}};
    tab->setupFromConfig(withSum);
    EXPECT_FALSE(box("sumCheckBox")->isChecked());
}

TEST_F(FileTabTest, WrongTypesAndUnknownKeysNeitherCrashNorTravel)
{
    ExportConfig in;
    in.type = 1;
    in.config = {{"stats", QVariantList{1, 2}},
                 {"excel", QVariantMap{{"x", 1}}},
                 {"csv", 1},
                 {"groups", QVariantList{"A"}},
                 {"channels", 42},
                 {"sorting", QVariantMap()},
                 {"surprise", "yes"}};
    tab->setupFromConfig(in);
    const QVariantMap out = tab->configForFile()->config;
    EXPECT_EQ(out.size(), 38);
    EXPECT_FALSE(out.contains("surprise"));
    EXPECT_FALSE(out.value("stats").toBool());
    EXPECT_FALSE(out.value("excel").toBool());
    EXPECT_TRUE(out.value("csv").toBool());
    EXPECT_EQ(out.value("channels").toString(), QStringLiteral("42"));
    EXPECT_EQ(out.value("sorting").toString(), QStringLiteral("by group then time"));
}

TEST_F(FileTabTest, TwoStandardErrorEnablesTheErrorKindsWhichKeepTheirMarks)
{
    const char* kinds[] = {"basic2SECheckBox", "prop2SECheckBox", "rmInc2SECheckBox", "seFallbackCheckBox"};
    tab->show();
    QCheckBox* se = box("standardErrorCheckBox");
    se->click();
    for (const char* k : kinds) EXPECT_TRUE(box(k)->isEnabled()) << k;
    box("prop2SECheckBox")->click();
    se->click();
    for (const char* k : kinds) EXPECT_FALSE(box(k)->isEnabled()) << k;
    EXPECT_TRUE(box("prop2SECheckBox")->isChecked());
    EXPECT_TRUE(tab->configForFile()->config.value("prop2SE").toBool());
    EXPECT_FALSE(tab->configForFile()->config.value("se").toBool());

    ExportConfig in;
    in.config = {{"se", true}};
    tab->setupFromConfig(in);
    for (const char* k : kinds) EXPECT_TRUE(box(k)->isEnabled()) << k;
}

TEST_F(FileTabTest, MenusListTheSessionAndToggleWholeEntries)
{
    QMenu* channels = menu("channelsToolButton");
    ASSERT_TRUE(channels);
    // Submenus by type with the session's channels.
    QStringList titles;
    for (QAction* a : channels->actions())
        if (a->menu()) titles << a->text();
    EXPECT_EQ(titles, (QStringList{"Input", "Intermediate", "Output"}));
    ASSERT_TRUE(entry(channels, "Ca43_ppm"));
    auto* line = child<QLineEdit>("channelsLineEdit");

    entry(channels, "Inputs")->setChecked(true);
    entry(channels, "Ca43")->setChecked(true);
    entry(channels, "Inputs")->setChecked(false);
    EXPECT_EQ(line->text(), QStringLiteral("Ca43;"));

    // Unchecking "A" leaves "RM_A", which ends in the same letter, chosen.
    QMenu* groups = menu("groupsToolButton");
    auto* groupLine = child<QLineEdit>("groupsLineEdit");
    entry(groups, "RM_A")->setChecked(true);
    entry(groups, "A")->setChecked(true);
    EXPECT_EQ(groupLine->text(), QStringLiteral("RM_A;A;"));
    entry(groups, "A")->setChecked(false);
    EXPECT_EQ(groupLine->text(), QStringLiteral("RM_A;"));

    // Clear all empties the line and unchecks the entries of the submenus too.
    entry(channels, "Sr88")->setChecked(true);
    clearAll(channels)->trigger();
    EXPECT_TRUE(line->text().isEmpty());
    for (QAction* a : channels->findChildren<QAction*>())
        if (a->isCheckable()) {
            EXPECT_FALSE(a->isChecked()) << a->text().toStdString();
        }

    // A new channel appears after the data manager says so; chosen names keep their marks.
    entry(channels, "Mg24")->setChecked(true);
    auto extra = QSharedPointer<TimeSeriesData>::create(QStringLiteral("Extra"), TimeSeriesData::tsIntermediate, index,
                                                        QSharedPointer<OstrelArray>::create(60, arma::fill::zeros));
    Session().data()->registerTimeSeries(TimeSeriesData::tsIntermediate, extra, true);
    emit Session().data()->dataChanged();
    ostreltest::processEvents();
    QMenu* rebuilt = menu("channelsToolButton");
    ASSERT_TRUE(entry(rebuilt, "Extra"));
    EXPECT_TRUE(entry(rebuilt, "Mg24")->isChecked());
    EXPECT_FALSE(entry(rebuilt, "Ca43")->isChecked());
}

TEST_F(FileTabTest, AReleaseOnAnEntryTogglesItAndKeepsTheMenuOpenButNotOnASubmenuTitle)
{
    QMenu* channels = menu("channelsToolButton");
    QAction* all = entry(channels, "All");
    channels->setActiveAction(all);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    EXPECT_TRUE(tab->eventFilter(channels, &release));
    EXPECT_TRUE(all->isChecked());
    EXPECT_EQ(child<QLineEdit>("channelsLineEdit")->text(), QStringLiteral("All;"));
    QAction* inputTitle = nullptr;
    for (QAction* a : channels->actions())
        if (a->menu()) inputTitle = a;
    channels->setActiveAction(inputTitle);
    EXPECT_FALSE(tab->eventFilter(channels, &release));
    // An entry of a type's submenu toggles the same way.
    QMenu* inputs = nullptr;
    for (QAction* a : channels->actions())
        if (a->menu() && a->text() == QStringLiteral("Input")) inputs = a->menu();
    ASSERT_TRUE(inputs);
    QAction* ca = entry(channels, "Ca43");
    inputs->setActiveAction(ca);
    EXPECT_TRUE(tab->eventFilter(inputs, &release));
    EXPECT_TRUE(ca->isChecked());
    EXPECT_EQ(child<QLineEdit>("channelsLineEdit")->text(), QStringLiteral("All;Ca43;"));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    channels->setActiveAction(all);
    EXPECT_FALSE(tab->eventFilter(channels, &press));
}

TEST_F(FileTabTest, ExportWithoutAFormatWarnsWhileTheStarStillSends)
{
    QSignalSpy exported(tab.get(), &ExportFileWidget::exportClicked);
    QSignalSpy favourite(tab.get(), &ExportFileWidget::makeFavourite);
    tab->show();
    box("timeSeriesCheckBox")->setChecked(true);
    auto said = answerMessage();
    tab->sendExportInfo();
    EXPECT_EQ(said->title, QStringLiteral("Export options"));
    EXPECT_EQ(said->text, QStringLiteral("Please select either an Excel or CSV export type before proceeding."));
    EXPECT_EQ(exported.count(), 0);
    tab->sendFavouriteInfo();
    ASSERT_EQ(favourite.count(), 1);
    EXPECT_TRUE(favourite.at(0).at(0).value<ExportConfig>().config.value("timeseries").toBool());

    box("csvCheckBox")->setChecked(true);
    tab->sendExportInfo();
    ASSERT_EQ(exported.count(), 1);
    EXPECT_TRUE(exported.at(0).at(0).value<ExportConfig>().config.value("csv").toBool());
}

TEST_F(FileTabTest, ALanguageChangeSetsTheTextsAgainAndTheReplacementTextBack)
{
    auto* mask = child<QLineEdit>("maskLODLineEdit");
    mask->setText("[value]*0");
    box("meanCheckBox")->setText("changed");
    QEvent change(QEvent::LanguageChange);
    QApplication::sendEvent(tab.get(), &change);
    EXPECT_EQ(mask->text(), QStringLiteral("BelowLOD"));
    EXPECT_EQ(box("meanCheckBox")->text(), QStringLiteral("Mean"));
    EXPECT_EQ(child<QPushButton>("favButton")->toolTip(), QStringLiteral("Adding this export configuration to favourites"));
    EXPECT_EQ(child<QComboBox>("sortByComboBox")->itemText(3), QStringLiteral("by group then label then time"));
    // The chosen entry is kept.
    EXPECT_EQ(child<QComboBox>("sortByComboBox")->currentIndex(), 1);
}

TEST_F(FileTabTest, ClickingEntriesOfTheOpenMenuTogglesSeveralInARow)
{
    tab->show();
    QMenu* groups = menu("groupsToolButton");
    groups->popup(tab->mapToGlobal(QPoint(20, 20)));
    ASSERT_TRUE(ostreltest::waitFor([groups] { return groups->isVisible(); }, 2000));
    for (const char* name : {"Zircon", "RM_A"}) {
        QAction* a = entry(groups, QLatin1String(name));
        const QPoint at = groups->actionGeometry(a).center();
        QTest::mouseMove(groups, at);
        QTest::mouseClick(groups, Qt::LeftButton, Qt::NoModifier, at);
        ostreltest::processEvents();
        EXPECT_TRUE(a->isChecked()) << name;
        EXPECT_TRUE(groups->isVisible()) << name;
    }
    EXPECT_EQ(child<QLineEdit>("groupsLineEdit")->text(), QStringLiteral("Zircon;RM_A;"));
    groups->hide();
}

TEST_F(FileTabTest, ANewSessionGivesTheMenusTheNewSessionsGroupsAndChannels)
{
    ASSERT_TRUE(entry(menu("groupsToolButton"), "Zircon"));
    ASSERT_TRUE(Session().newSession());
    ostreltest::processEvents();
    EXPECT_FALSE(entry(menu("groupsToolButton"), "Zircon"));
    EXPECT_FALSE(entry(menu("channelsToolButton"), "Ca43"));
    Session().data()->createSelectionGroup(QStringLiteral("Fresh"), SelectionGroup::sgSample);
    ostreltest::processEvents();
    EXPECT_TRUE(entry(menu("groupsToolButton"), "Fresh"));
}
