// The export page: its tabs, the favourites upgrade, exports through the exporter plug-ins (here
// stand-ins that record their call), the instrument check of time-series exports, script exports,
// and opening a favourite in its tab.

#include "exportpagetest.h"

#include "commonui/codeconfirmation.h"
#include "commonui/commonui.h"
#include "delegates/itemdelegates.h"
#include "log/log.h"
#include "models/exportfavoritesmodel.h"
#include "plotting/ostrelaction.h"
#include "widgets/desktopservices.h"
#include "widgets/export/exportconfigrenamewidget.h"
#include "widgets/export/exportfavoriteswidget.h"
#include "widgets/export/exportfilewidget.h"
#include "widgets/export/exportostrelonlinewidget.h"
#include "widgets/export/exportscriptwidget.h"
#include "widgets/export/exportwidget.h"
#include "widgets/ostrelbars.h"
#include "widgets/overlaymessage.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QListView>
#include <QUndoStack>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QToolButton>

using namespace exporttest;

namespace {

QJsonObject readRecord(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QJsonObject();
    return QJsonDocument::fromJson(f.readAll()).object();
}

QString readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

ExportConfig fileConfig(QVariantMap options)
{
    ExportConfig c;
    c.name = QStringLiteral("Fav");
    c.type = 1;
    c.lastUsed = c.created = QDateTime::currentDateTime();
    c.config = std::move(options);
    return c;
}

ExportConfig scriptConfig(const QString& source, const QString& filePath, const QString& code)
{
    ExportConfig c;
    c.name = QStringLiteral("Script");
    c.type = 2;
    c.config = {{"Code Source", source}, {"File Path", filePath}, {"Code", code}};
    return c;
}

class ExportPageTest : public SessionFixture
{
protected:
    void SetUp() override
    {
        SessionFixture::SetUp();
        CodeConfirmation::setAsker([this](const QString& origin, const QString& code, QWidget*) {
            asked << origin + QLatin1Char('|') + code;
            return agree;
        });
    }
    void TearDown() override
    {
        page.reset();
        CodeConfirmation::setAsker({});
        Plugins().setEnabled(QStringLiteral("TextExporter"), true);
        SessionFixture::TearDown();
    }
    void makePage()
    {
        page = std::make_unique<ExportWidget>();
        page->resize(1300, 760);
        page->show();
        ostreltest::processEvents();
    }
    // Runs the export answering the path dialog, then waits for the page's banner.
    void exportTo(const ExportConfig& c, const QString& target)
    {
        answerFileDialog(target);
        page->exportClicked(c);
        ostreltest::waitFor([this] { return page->lastMessage() != nullptr; }, 5000);
    }
    QString banner() const { return page->lastMessage() ? page->lastMessage()->message() : QString(); }

    std::unique_ptr<ExportWidget> page;
    QStringList asked;
    bool agree = false;
};

} // namespace

TEST_F(ExportPageTest, ThreeTabsFollowTheirActionsAndTheFirstIsShown)
{
    makePage();
    const QList<QAction*> actions = page->tabBar()->actions();
    ASSERT_GE(actions.size(), 5);
    const QStringList titles{"Favourites", "Export To File", "Export Script"};
    const QList<QWidget*> tabs{page->favoritesTab(), page->fileTab(), page->scriptTab()};
    for (int i = 0; i < 3; ++i) {
        auto* a = qobject_cast<OstrelAction*>(actions.at(i + 1));
        ASSERT_TRUE(a) << i;
        EXPECT_EQ(a->text(), titles.at(i));
        EXPECT_EQ(a->englishTitle(), titles.at(i));
        EXPECT_TRUE(a->isCheckable());
        EXPECT_EQ(a->isChecked(), i == 0);
        EXPECT_EQ(page->stackedWidget()->widget(i), tabs.at(i));
    }
    EXPECT_EQ(page->stackedWidget()->currentIndex(), 0);
    actions.at(3)->trigger();
    EXPECT_EQ(page->stackedWidget()->currentWidget(), page->scriptTab());
    EXPECT_FALSE(actions.at(1)->isChecked());
}

TEST_F(ExportPageTest, UpgradeRewritesLegacyKeysAndKeepsEveryFavourite)
{
    struct Case
    {
        QJsonObject config;
        bool basic, prop, rmInc, reportRMVals;
    };
    const Case cases[] = {
        {{{"errorType", "Propagated"}, {"basic2SE", true}}, false, true, false, true},
        {{{"errorType", "Basic"}, {"prop2SE", true}}, true, false, false, true},
        {{{"errorType", "RMinc"}}, false, false, true, true},
        {{{"errorType", "Other"}, {"basic2SE", true}, {"rmInc2SE", true}}, true, false, true, true},
        {{{"reportRMVals", false}}, false, false, false, false},
    };
    QJsonArray stored;
    for (const Case& c : cases)
        stored.append(QJsonObject{{"name", "F"}, {"type", 1}, {"lastUsed", "01/02/2024 10:00:00"},
                                  {"created", "01/02/2024 09:00:00"}, {"config", c.config}});
    // Two more: a date in another form, and an element that is no object at all.
    stored.append(QJsonObject{{"name", "Odd date"}, {"type", 1}, {"lastUsed", "2024-02-01T10:00:00"},
                              {"created", "01/02/2024 09:00:00"}, {"config", QJsonObject()}});
    stored.append(QJsonValue(7));
    QSettings().setValue("export/favorites", QJsonDocument(stored).toJson());

    ExportWidget::upgradeFavorites();
    const QJsonArray out = QJsonDocument::fromJson(QSettings().value("export/favorites").toByteArray()).array();
    ASSERT_EQ(out.size(), stored.size());
    for (int i = 0; i < 5; ++i) {
        const QJsonObject cfg = out.at(i).toObject().value("config").toObject();
        EXPECT_EQ(cfg.value("basic2SE").toBool(), cases[i].basic) << i;
        EXPECT_EQ(cfg.value("prop2SE").toBool(), cases[i].prop) << i;
        EXPECT_EQ(cfg.value("rmInc2SE").toBool(), cases[i].rmInc) << i;
        EXPECT_EQ(cfg.value("reportRMVals").toBool(), cases[i].reportRMVals) << i;
        EXPECT_EQ(out.at(i).toObject().value("lastUsed").toString(), QStringLiteral("01/02/2024 10:00:00"));
    }
    EXPECT_TRUE(out.at(0).toObject().value("config").toObject().contains("errorType"));
    EXPECT_EQ(out.at(5).toObject().value("lastUsed").toString(), QString());
    EXPECT_EQ(out.at(5).toObject().value("name").toString(), QStringLiteral("Odd date"));
    EXPECT_TRUE(out.at(6).isObject());

    // The page shows every one of them, also those that share a stamp or have none.
    makePage();
    EXPECT_EQ(page->favoritesTab()->model()->rowCount(), stored.size());
}

TEST_F(ExportPageTest, ADamagedStoredListIsLeftAsItIs)
{
    const QByteArray damaged = "[{\"name\": \"cut off";
    QSettings().setValue("export/favorites", damaged);
    makePage();
    EXPECT_EQ(QSettings().value("export/favorites").toByteArray(), damaged);
}

TEST_F(ExportPageTest, BothFormatsTakeTheChosenNameWithTheirOwnExtensionAndTheBannerWaitsForBoth)
{
    makePage();
    const ExportConfig c = fileConfig({{"excel", true}, {"csv", true}, {"stats", true}, {"groups", "Zircon;"}});
    exportTo(c, path("out"));
    const QJsonObject workbook = readRecord(path("out.xlsx"));
    const QJsonObject text = readRecord(path("out.csv"));
    EXPECT_EQ(workbook.value("exporter").toString(), QStringLiteral("ExcelExporter"));
    EXPECT_EQ(workbook.value("path").toString(), path("out.xlsx"));
    EXPECT_EQ(text.value("exporter").toString(), QStringLiteral("TextExporter"));
    EXPECT_EQ(text.value("path").toString(), path("out.csv"));
    for (const QJsonObject& r : {workbook, text}) {
        EXPECT_EQ(r.value("name").toString(), QStringLiteral("Fav"));
        EXPECT_EQ(r.value("type").toInt(), 1);
        EXPECT_EQ(r.value("config").toObject().value("groups").toString(), QStringLiteral("Zircon;"));
    }
    EXPECT_EQ(QSettings().value("lastExportPath").toString(), path("out.csv"));
    EXPECT_EQ(banner(), QStringLiteral("Data exported to %1").arg(path("out.csv")));
    EXPECT_EQ(page->lastMessage()->type(), OverlayMessage::Info);
    screenshots(page.get(), QStringLiteral("exportpage_banner"));

    // A name typed with either extension names both files alike.
    for (const QString& base : {QStringLiteral("one"), QStringLiteral("two")}) {
        const QString typed = base + (base == QLatin1String("one") ? QStringLiteral(".xlsx") : QStringLiteral(".csv"));
        exportTo(c, path(typed));
        EXPECT_EQ(readRecord(path(base + ".xlsx")).value("path").toString(), path(base + ".xlsx")) << typed.toStdString();
        EXPECT_EQ(readRecord(path(base + ".csv")).value("path").toString(), path(base + ".csv")) << typed.toStdString();
        EXPECT_FALSE(QFile::exists(path(base + ".xlsx.csv"))) << typed.toStdString();
        EXPECT_FALSE(QFile::exists(path(base + ".csv.xlsx"))) << typed.toStdString();
    }

    // The banner's buttons open the file and the folder through the desktop.
    QList<QUrl> opened;
    desktop::setUrlOpener([&opened](const QUrl& u) {
        opened << u;
        return true;
    });
    page->lastMessage()->findChild<QToolButton*>("openFolderButton")->click();
    desktop::setUrlOpener({});
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first(), QUrl::fromLocalFile(dir.path()));
}

TEST_F(ExportPageTest, ExtensionsAreAddedUnlessTheNameEndsInThem)
{
    struct Case
    {
        QVariantMap options;
        QString answer, written;
    };
    const Case cases[] = {
        {{{"excel", true}}, "a.XLSX", "a.XLSX.xlsx"},
        {{{"excel", true}}, "bxlsx", "bxlsx"},
        {{{"excel", true}}, "c.xlsx", "c.xlsx"},
        {{{"csv", true}}, "d.CSV", "d.CSV.csv"},
        {{{"csv", true}}, "e", "e.csv"},
    };
    makePage();
    for (const Case& c : cases) {
        exportTo(fileConfig(c.options), path(c.answer));
        ostreltest::waitFor([&] { return QFile::exists(path(c.written)); }, 3000);
        EXPECT_EQ(readRecord(path(c.written)).value("path").toString(), path(c.written)) << c.answer.toStdString();
    }
}

TEST_F(ExportPageTest, AFailedExporterShowsAnErrorBannerNamingItsFileAndNoSuccess)
{
    makePage();
    exportTo(fileConfig({{"excel", true}, {"testFail", true}}), path("broken"));
    ASSERT_TRUE(page->lastMessage());
    EXPECT_EQ(page->lastMessage()->type(), OverlayMessage::Error);
    EXPECT_TRUE(banner().contains(path("broken.xlsx"))) << banner().toStdString();
    EXPECT_FALSE(page->findChild<OverlayMessage*>("exportMessage"));
}

TEST_F(ExportPageTest, AMissingExporterIsReportedAndNothingElseHappens)
{
    makePage();
    Plugins().setEnabled(QStringLiteral("TextExporter"), false);
    auto said = answerMessage();
    page->exportClicked(fileConfig({{"excel", true}, {"csv", true}}));
    ostreltest::waitFor([&] { return !said->title.isEmpty(); }, 3000);
    EXPECT_EQ(said->title, QStringLiteral("Export Error"));
    EXPECT_TRUE(said->text.contains("TextExporter")) << said->text.toStdString();
    EXPECT_FALSE(QSettings().contains("lastExportPath"));
    EXPECT_FALSE(page->lastMessage());
}

TEST_F(ExportPageTest, TimeSeriesExportsOfInputsFromTwoInstrumentsAreRefused)
{
    struct Case
    {
        QString channels;
        bool refused;
    };
    // Ca43 and Sr88 come from "A", Mg24 from "B", Ba137 names none; Ca43_ppm (output) comes from "C".
    const Case cases[] = {{"Ca43;Sr88;Ba137;", false}, {"Ca43;Ca43_ppm;", false}, {"Ca43;Mg24;", true},
                          {"Inputs;", true}};
    makePage();
    for (const Case& c : cases) {
        QSettings().remove("lastExportPath");
        const ExportConfig config = fileConfig({{"timeseries", true}, {"excel", true}, {"channels", c.channels}});
        if (c.refused) {
            auto said = answerMessage();
            page->exportClicked(config);
            ostreltest::waitFor([&] { return !said->text.isEmpty(); }, 3000);
            EXPECT_EQ(said->title, QStringLiteral("Export Error")) << c.channels.toStdString();
            EXPECT_TRUE(said->text.startsWith("You are trying to do a time series export of input channels from "
                                              "different machines."));
            EXPECT_FALSE(QSettings().contains("lastExportPath"));
        } else {
            exportTo(config, path("ts"));
            EXPECT_EQ(QSettings().value("lastExportPath").toString(), path("ts.xlsx")) << c.channels.toStdString();
        }
    }
}

TEST_F(ExportPageTest, ATimeSeriesExportChoosingNoChannelEndsSilently)
{
    makePage();
    const unsigned long before = OvLog().messageCount();
    page->exportClicked(fileConfig({{"timeseries", true}, {"excel", true}, {"channels", "NoSuchChannel;"}}));
    ostreltest::processEvents();
    EXPECT_FALSE(QApplication::activeModalWidget());
    EXPECT_FALSE(QSettings().contains("lastExportPath"));
    EXPECT_EQ(OvLog().messageCount(), before);
}

TEST_F(ExportPageTest, ScriptsGetTheChosenPathAndReportTheirErrors)
{
    makePage();
    // Code written in the script tab runs without a question.
    auto* script = page->scriptTab();
    script->findChild<QComboBox*>("sourceComboBox")->setCurrentIndex(1);
    script->findChild<QPlainTextEdit*>("codeTextEdit")
        ->setPlainText("with open(export_filepath, 'w') as f:\n    f.write('rows=%d' % (2 + 3))\n");
    answerFileDialog(path("script.txt"));
    script->sendExportInfo();
    ostreltest::waitFor([this] { return page->lastMessage() != nullptr; }, 5000);
    EXPECT_EQ(readText(path("script.txt")), QStringLiteral("rows=5"));
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(banner(), QStringLiteral("Data exported to %1").arg(path("script.txt")));
    EXPECT_EQ(QSettings().value("lastExportPath").toString(), path("script.txt"));

    // A Python error: the warning, and the remembered path stays.
    agree = true;
    std::shared_ptr<Said> said;
    answerFileDialog(path("never.txt"), [&said] { said = answerMessage(); });
    page->exportClicked(scriptConfig("Code", QString(), "raise ValueError('no')\n"));
    ostreltest::waitFor([&] { return said && !said->text.isEmpty(); }, 5000);
    ASSERT_TRUE(said);
    EXPECT_EQ(said->title, QStringLiteral("Export Error"));
    EXPECT_EQ(said->text, QStringLiteral("There was a problem running your export script. Your data may not be saved."));
    EXPECT_EQ(QSettings().value("lastExportPath").toString(), path("script.txt"));

    // A script file that is not there.
    said = answerMessage();
    page->exportClicked(scriptConfig("File", path("missing.py"), QString()));
    ostreltest::waitFor([&] { return !said->text.isEmpty(); }, 5000);
    EXPECT_EQ(said->text, QStringLiteral("The specified script file does not exist. Check the path and try again."));
}

TEST_F(ExportPageTest, EmptyCodeRunsNothingAndStillShowsTheBanner)
{
    makePage();
    exportTo(scriptConfig("Code", QString(), QString()), path("empty"));
    EXPECT_EQ(banner(), QStringLiteral("Data exported to %1").arg(path("empty")));
    EXPECT_FALSE(QFile::exists(path("empty")));
}

TEST_F(ExportPageTest, WithPythonSwitchedOffAScriptExportSaysSoAndAsksForNothing)
{
    makePage();
    QSettings().setValue("PythonEnabled", false);
    auto said = answerMessage();
    page->exportClicked(scriptConfig("Code", QString(), "x = 1\n"));
    ostreltest::waitFor([&] { return !said->text.isEmpty(); }, 3000);
    EXPECT_EQ(said->title, QStringLiteral("Export Error"));
    EXPECT_TRUE(said->text.contains("PythonEnabled"));
    EXPECT_FALSE(page->lastMessage());
    EXPECT_FALSE(QSettings().contains("lastExportPath"));
}

TEST_F(ExportPageTest, ScriptsFromElsewhereRunOnlyOnceConfirmedAndAreAskedAboutOnce)
{
    makePage();
    const QString scriptPath = path("writer.py");
    {
        QFile f(scriptPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("open(export_filepath, 'w').write('from file')\n");
    }
    // Declined: nothing is asked for or written.
    agree = false;
    page->exportClicked(scriptConfig("File", scriptPath, QString()));
    ostreltest::processEvents();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked.first().startsWith(scriptPath + "|open(export_filepath"));
    EXPECT_FALSE(QSettings().contains("lastExportPath"));

    // Agreed once, then remembered.
    agree = true;
    exportTo(scriptConfig("File", scriptPath, QString()), path("a.txt"));
    EXPECT_EQ(readText(path("a.txt")), QStringLiteral("from file"));
    EXPECT_EQ(asked.size(), 2);
    exportTo(scriptConfig("File", scriptPath, QString()), path("b.txt"));
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(readText(path("b.txt")), QStringLiteral("from file"));

    // A changed file is new code: asked about again.
    {
        QFile f(scriptPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("open(export_filepath, 'w').write('changed')\n");
    }
    agree = false;
    page->exportClicked(scriptConfig("File", scriptPath, QString()));
    EXPECT_EQ(asked.size(), 3);
}

TEST_F(ExportPageTest, ATranslatedCodeSourceStillRunsTheCode)
{
    // Older favourites may hold the shown text; the untranslated entries are what the tab stores.
    makePage();
    auto* script = page->scriptTab();
    script->findChild<QComboBox*>("sourceComboBox")->setCurrentIndex(1);
    EXPECT_EQ(script->configForScript().config.value("Code Source").toString(), QStringLiteral("Code"));
    script->findChild<QComboBox*>("sourceComboBox")->setCurrentIndex(0);
    EXPECT_EQ(script->configForScript().config.value("Code Source").toString(), QStringLiteral("File"));
    EXPECT_TRUE(ExportScriptWidget::runsFile(scriptConfig("File", "", "")));
    EXPECT_FALSE(ExportScriptWidget::runsFile(scriptConfig("Code", "", "")));
    EXPECT_FALSE(ExportScriptWidget::runsFile(scriptConfig("Archivo?", "", "")));
}

TEST_F(ExportPageTest, ScriptTabConfigurationsCarryBothFieldsAndFillTheTab)
{
    makePage();
    auto* script = page->scriptTab();
    auto* source = script->findChild<QComboBox*>("sourceComboBox");
    auto* file = script->findChild<QLineEdit*>("fileLineEdit");
    auto* code = script->findChild<QPlainTextEdit*>("codeTextEdit");
    auto* stack = script->findChild<QStackedWidget*>("stackedWidget");
    file->setText("/x/y.py");
    code->setPlainText("print(1)");
    source->setCurrentIndex(1);
    EXPECT_EQ(stack->currentIndex(), 1);
    const ExportConfig one = script->configForScript();
    EXPECT_EQ(one.type, 2);
    EXPECT_EQ(one.name, QStringLiteral("MyConfig"));
    EXPECT_EQ(one.config.size(), 3);
    EXPECT_EQ(one.config.value("File Path").toString(), QStringLiteral("/x/y.py"));
    EXPECT_EQ(one.config.value("Code").toString(), QStringLiteral("print(1)"));

    struct Case
    {
        QVariantMap config;
        int page;
    };
    const Case cases[] = {{{{"Code Source", "File"}}, 0}, {{{"Code Source", "Code"}}, 1},
                          {{{"Code Source", "Neither"}}, 1}, {{}, 1}};
    for (const Case& c : cases) {
        ExportConfig e;
        e.type = 2;
        e.config = c.config;
        script->setupFromConfig(e);
        EXPECT_EQ(stack->currentIndex(), c.page);
    }
    EXPECT_TRUE(file->text().isEmpty());
}

TEST_F(ExportPageTest, EditingAFavouriteOpensItsTab)
{
    makePage();
    const QList<QAction*> actions = page->tabBar()->actions();
    page->editConfig(fileConfig({{"csv", true}, {"groups", "Zircon;"}}));
    EXPECT_EQ(page->stackedWidget()->currentIndex(), 1);
    EXPECT_TRUE(actions.at(2)->isChecked());
    EXPECT_EQ(page->fileTab()->configForFile()->name, QStringLiteral("Fav"));
    EXPECT_EQ(page->fileTab()->findChild<QLineEdit*>("groupsLineEdit")->text(), QStringLiteral("Zircon;"));
    screenshots(page.get(), QStringLiteral("exportpage_file"));

    page->editConfig(scriptConfig("Code", QString(), "print('hello')"));
    EXPECT_EQ(page->stackedWidget()->currentIndex(), 2);
    EXPECT_TRUE(actions.at(3)->isChecked());
    EXPECT_FALSE(actions.at(2)->isChecked());
    screenshots(page.get(), QStringLiteral("exportpage_script"));

    ExportConfig other;
    other.type = 4;
    page->editConfig(other);
    EXPECT_EQ(page->stackedWidget()->currentIndex(), 2);
}

TEST_F(ExportPageTest, ExportsOnThePoolBannerOnceBothEndAndAPageGoneMeanwhileLosesNothing)
{
    QSettings().setValue("Multithreading/Exporters", true);
    makePage();
    exportTo(fileConfig({{"excel", true}, {"csv", true}}), path("pool"));
    EXPECT_EQ(banner(), QStringLiteral("Data exported to %1").arg(path("pool.csv")));
    EXPECT_EQ(readRecord(path("pool.xlsx")).value("exporter").toString(), QStringLiteral("ExcelExporter"));

    // The page goes while its exporters may still run: they finish and go by themselves.
    answerFileDialog(path("orphan"));
    page->exportClicked(fileConfig({{"excel", true}, {"csv", true}}));
    page.reset();
    EXPECT_TRUE(ostreltest::waitFor([this] { return QFile::exists(path("orphan.csv")); }, 10000));
    ostreltest::processEvents();
    QSettings().remove("Multithreading/Exporters");
}

TEST_F(ExportPageTest, TheCardsButtonsEditAndDeleteAFavouriteAndDeletingUndoes)
{
    QJsonArray list;
    list.append(QJsonObject{{"name", "Card"}, {"type", 1}, {"lastUsed", "01/02/2024 10:00:00"},
                            {"created", "01/02/2024 09:00:00"},
                            {"config", QJsonObject{{"csv", true}, {"groups", "RM_A;"}}}});
    QSettings().setValue("export/favorites", QJsonDocument(list).toJson());
    makePage();
    auto* view = page->favoritesTab()->findChild<QListView*>("favoritesList");
    auto* delegate = qobject_cast<ExportFavoriteDelegate*>(view->itemDelegate());
    ASSERT_TRUE(delegate);
    const ExportConfig card = page->favoritesTab()->model()->configAtIndex(page->favoritesTab()->model()->index(0, 0));
    screenshots(page.get(), QStringLiteral("exportpage_cards"));

    emit delegate->editClicked(card);
    EXPECT_EQ(page->stackedWidget()->currentIndex(), 1);
    EXPECT_EQ(page->fileTab()->findChild<QLineEdit*>("groupsLineEdit")->text(), QStringLiteral("RM_A;"));

    emit delegate->deleteClicked(card);
    ostreltest::processEvents();
    EXPECT_TRUE(QJsonDocument::fromJson(QSettings().value("export/favorites").toByteArray()).array().isEmpty());
    CUI().undoStack()->undo();
    ostreltest::processEvents();
    const QJsonArray back = QJsonDocument::fromJson(QSettings().value("export/favorites").toByteArray()).array();
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back.first().toObject().value("name").toString(), QStringLiteral("Card"));
    EXPECT_EQ(page->favoritesTab()->model()->configAtIndex(page->favoritesTab()->model()->index(0, 0)).name,
              QStringLiteral("Card"));
}

TEST_F(ExportPageTest, ALanguageChangeTranslatesTheTabsFromTheirEnglishTitles)
{
    makePage();
    QList<QAction*> actions = page->tabBar()->actions();
    actions.at(2)->setText("changed");
    QEvent change(QEvent::LanguageChange);
    QApplication::sendEvent(page.get(), &change);
    EXPECT_EQ(actions.at(2)->text(), QStringLiteral("Export To File"));
    EXPECT_EQ(page->windowTitle(), QStringLiteral("Export"));
}

TEST_F(ExportPageTest, TheBannerSaysSoWhenTheExportedFileIsGoneAndCloses)
{
    makePage();
    exportTo(fileConfig({{"csv", true}}), path("gone"));
    ASSERT_TRUE(page->lastMessage());
    QPointer<OverlayMessage> message = page->lastMessage();
    ASSERT_TRUE(QFile::remove(path("gone.csv")));
    QList<QUrl> opened;
    desktop::setUrlOpener([&opened](const QUrl& u) {
        opened << u;
        return true;
    });
    auto said = answerMessage();
    message->findChild<QToolButton*>("openFileButton")->click();
    desktop::setUrlOpener({});
    EXPECT_EQ(said->title, QStringLiteral("Oh no!"));
    EXPECT_TRUE(said->text.startsWith("Sorry, it seems your export file is not where it was expected."));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(ostreltest::waitFor([&message] { return !message || !message->isVisible(); }, 3000));
}

TEST_F(ExportPageTest, TheStarsOfBothTabsStoreTheirConfigurationAsAFavourite)
{
    makePage();
    struct Case
    {
        QWidget* tab;
        QString name;
        int type;
    };
    const Case cases[] = {{page->fileTab(), "From file tab", 1}, {page->scriptTab(), "From script tab", 2}};
    for (const Case& c : cases) {
        c.tab->findChild<QPushButton*>("favButton")->click();
        ExportConfigRenameWidget* popup = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<ExportConfigRenameWidget*>(w); p && p->isVisible()) popup = p;
        ASSERT_TRUE(popup) << c.name.toStdString();
        EXPECT_EQ(popup->nameEdit()->text(), QStringLiteral("MyConfig"));
        popup->nameEdit()->setText(c.name);
        popup->findChild<QToolButton*>("okButton")->click();
        ostreltest::processEvents();
    }
    const QJsonArray stored = QJsonDocument::fromJson(QSettings().value("export/favorites").toByteArray()).array();
    ASSERT_EQ(stored.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(stored.at(i).toObject().value("name").toString(), cases[i].name);
        EXPECT_EQ(stored.at(i).toObject().value("type").toInt(), cases[i].type);
    }
    EXPECT_EQ(stored.at(0).toObject().value("config").toObject().size(), 38);
    EXPECT_EQ(stored.at(1).toObject().value("config").toObject().value("Code Source").toString(), QStringLiteral("File"));
}

TEST_F(ExportPageTest, TheScriptTabBrowsesForAFileAndOpensItForEditing)
{
    makePage();
    auto* script = page->scriptTab();
    auto* file = script->findChild<QLineEdit*>("fileLineEdit");
    const QString chosen = path("chosen.py");
    {
        QFile f(chosen);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    answerFileDialog(chosen);
    script->findChild<QToolButton*>("fileButton")->click();
    EXPECT_EQ(file->text(), chosen);
    // A cancelled dialog keeps the path.
    answerFileDialog(QString());
    script->findChild<QToolButton*>("fileButton")->click();
    EXPECT_EQ(file->text(), chosen);

    QList<QUrl> opened;
    desktop::setUrlOpener([&opened](const QUrl& u) {
        opened << u;
        return true;
    });
    script->findChild<QToolButton*>("editButton")->click();
    desktop::setUrlOpener({});
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first(), QUrl::fromLocalFile(chosen));
}

TEST_F(ExportPageTest, TheOnlineExportPlaceholderSaysComingSoonAndIsNotOnThePage)
{
    ExportOstrelOnlineWidget placeholder;
    auto* label = placeholder.findChild<QLabel*>("label");
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), QStringLiteral("Coming Soon!"));
    EXPECT_EQ(label->font().pointSize(), 24);
    makePage();
    EXPECT_FALSE(page->findChild<ExportOstrelOnlineWidget*>());
}
