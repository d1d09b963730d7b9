// The scheme page: the list of schemes, choosing a scheme (instances, stored settings, the panel),
// presets saved, loaded and exported, the options, and runs started and refused from the page.

#include "paneltest.h"
#include "uitesthelpers.h"

#include "datareductionscheme/datareductionscheme.h"
#include "models/drslistmodel.h"
#include "widgets/drswidget.h"
#include "widgets/presetsmanager.h"
#include "filedialogs.h"
#include "testenv.h"

#include <QAction>
#include <QFileDialog>
#include <QFrame>
#include <QGroupBox>
#include <QInputDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>

#include <atomic>
#include <memory>

using namespace tracetest;

namespace {

const QString kNext = QStringLiteral("Trace Elements Next");
const QString kClassic = QStringLiteral("Trace Elements");
const QString kBaseline = QStringLiteral("Baseline Subtract");

class SchemePageTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { Plugins().findPlugins(); }

    void SetUp() override
    {
        QSettings().clear();
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
        OvLog().clear();
        page = std::make_unique<DRSWidget>();
        page->resize(1400, 820);
    }

    void TearDown() override
    {
        page.reset();
        ostreltest::processEvents();
    }

    DataReductionScheme* current() const { return Session().currentDRS(); }
    template <typename T>
    T* child(const char* name) const
    {
        T* w = page->findChild<T*>(QLatin1String(name));
        EXPECT_TRUE(w) << name;
        return w;
    }
    QAction* action(const char* name) const { return page->findChild<QAction*>(QLatin1String(name)); }

    std::unique_ptr<DRSWidget> page;
};

} // namespace

TEST_F(SchemePageTest, EmptyPageShowsTheLightBoxAndNoScheme)
{
    page->show();
    ostreltest::processEvents();
    auto* lightBox = child<QWidget>("lightBox");
    EXPECT_TRUE(lightBox->isVisible());
    EXPECT_EQ(child<QLabel>("lightBoxLabel")->text(), QStringLiteral("Please select a data reduction scheme (DRS)"));
    EXPECT_FALSE(child<QFrame>("metadataFrame")->isVisible());
    EXPECT_FALSE(child<QFrame>("crunchFrame")->isVisible());
    EXPECT_FALSE(child<QPushButton>("crunchDataButton")->isEnabled());
    EXPECT_EQ(child<QPushButton>("crunchDataButton")->toolTip(), QStringLiteral("Select a DRS before crunching"));
    EXPECT_FALSE(child<QToolButton>("editButton")->isEnabled());
    EXPECT_EQ(current(), nullptr);
    // Crunch without a scheme does nothing.
    page->runDRS();
    EXPECT_FALSE(page->isRunning());
    uitest::saveScreenshot(page.get(), QStringLiteral("schemepage_empty"));
}

TEST_F(SchemePageTest, ListModelListsTheSchemesByNameAndMatchesExactly)
{
    DRSListModel model;
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Available schemes"));
    EXPECT_EQ(model.headerData(3, Qt::Horizontal).toString(), QStringLiteral("Available schemes"));
    EXPECT_FALSE(model.headerData(0, Qt::Vertical).isValid());
    const QStringList expected = Plugins().drsMetaData().keys();
    ASSERT_EQ(model.rowCount(), expected.size());
    ASSERT_TRUE(expected.contains(kNext) && expected.contains(kBaseline));
    for (int r = 0; r < model.rowCount(); ++r) {
        EXPECT_EQ(model.index(r, 0).data().toString(), expected.at(r));
        const auto md = model.index(r, 0).data(Qt::UserRole).value<OstrelPlugin::PluginMetaData>();
        EXPECT_EQ(md.name, expected.at(r));
    }
    EXPECT_FALSE(model.index(model.rowCount(), 0).data().isValid());
    EXPECT_FALSE(model.index(0, 0).data(Qt::ToolTipRole).isValid());

    struct Case {
        QString name;
        int hits;
        int found;
    };
    const Case cases[] = {{kNext, 1, 1}, {kNext, 0, 1}, {QStringLiteral("trace elements next"), 1, 0},
                          {QStringLiteral("Trace"), 1, 0}, {QStringLiteral("No such scheme"), 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QModelIndexList rows = model.match(QModelIndex(), Qt::ToolTipRole, c.name, c.hits, Qt::MatchContains);
        ASSERT_EQ(rows.size(), c.found);
        if (c.found) {
            EXPECT_EQ(rows.first().data().toString(), c.name);
        }
    }

    // A change of the plug-in list resets the model from the event loop, not at once.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    emit Plugins().pluginsChanged();
    EXPECT_EQ(resets.count(), 0);
    ostreltest::processEvents();
    EXPECT_EQ(resets.count(), 1);
}

TEST_F(SchemePageTest, ChoosingASchemeShowsItsDescriptionAndPanel)
{
    buildHandSession();
    QSignalSpy tasks(page.get(), &DRSWidget::task);
    page->show();
    page->selectDRSByName(kNext);
    ostreltest::processEvents();
    ASSERT_TRUE(current());
    EXPECT_EQ(current()->drsName(), kNext);
    EXPECT_EQ(tasks.count(), 1);
    EXPECT_FALSE(child<QWidget>("lightBox")->isVisible());
    EXPECT_TRUE(child<QFrame>("metadataFrame")->isVisible());
    EXPECT_TRUE(child<QPushButton>("crunchDataButton")->isEnabled());
    EXPECT_EQ(child<QPushButton>("crunchDataButton")->toolTip(), QStringLiteral("Click to crunch!"));
    const QString meta = child<QLabel>("metadataLabel")->text();
    EXPECT_TRUE(meta.startsWith(QStringLiteral("<b><u>Authors:</b></u> ")));
    EXPECT_TRUE(meta.contains(QStringLiteral("<b><u>Description:</u></b> Standard trace elements -- quantitative or semi-quantitative<br>")));
    EXPECT_TRUE(meta.contains(QStringLiteral("<b><u>Reference(s):</u></b> Longerich")));
    EXPECT_FALSE(child<QToolButton>("editButton")->isEnabled());
    EXPECT_EQ(child<QToolButton>("editButton")->toolTip(), QStringLiteral("You cannot edit the built-in data reduction schemes."));
    ASSERT_TRUE(page->currentSettingsWidget());
    EXPECT_EQ(page->currentSettingsWidget()->objectName(), QStringLiteral("Settings"));
    EXPECT_TRUE(page->currentSettingsWidget()->isVisible());
    auto* internal = page->currentSettingsWidget()->findChild<QTableView*>(QStringLiteral("internalTable"));
    ASSERT_TRUE(internal);
    EXPECT_EQ(internal->model()->rowCount(), 3);
    uitest::saveScreenshot(page.get(), QStringLiteral("schemepage_trace_next"));
    // Semi-quantification chosen on the panel: the overlay stands over the internal standards.
    page->currentSettingsWidget()->findChild<QGroupBox*>(QStringLiteral("ISGroupBox"))->setChecked(false);
    ostreltest::processEvents();
    EXPECT_FALSE(Session().drsSettings(kNext).value("Full-Quant").toBool());
    uitest::saveScreenshot(page.get(), QStringLiteral("schemepage_trace_next_semiquant"));
    page->currentSettingsWidget()->findChild<QGroupBox*>(QStringLiteral("ISGroupBox"))->setChecked(true);

    // A change of language puts the form's texts back and empties the description.
    QEvent language(QEvent::LanguageChange);
    QApplication::sendEvent(page.get(), &language);
    EXPECT_TRUE(child<QLabel>("metadataLabel")->text().isEmpty());
    EXPECT_EQ(child<QPushButton>("crunchDataButton")->text(), QStringLiteral("Crunch Data!"));
    EXPECT_EQ(child<QToolButton>("editButton")->toolTip(), QStringLiteral("Edit the current python DRS"));

    // The same scheme again: the same instance, panel and settings, no task.
    DataReductionScheme* first = current();
    QWidget* panel = page->currentSettingsWidget();
    page->selectDRSByName(kNext);
    page->selectDRS(page->findChild<QTableView*>(QStringLiteral("drsTableView"))->currentIndex());
    ostreltest::processEvents();
    EXPECT_EQ(current(), first);
    EXPECT_EQ(page->currentSettingsWidget(), panel);
    EXPECT_EQ(tasks.count(), 1);

    // An unknown name changes nothing.
    page->selectDRSByName(QStringLiteral("No such scheme"));
    EXPECT_EQ(current(), first);

    page->selectDRSByName(kBaseline);
    ostreltest::processEvents();
    ASSERT_TRUE(current());
    EXPECT_EQ(current()->drsName(), kBaseline);
    EXPECT_EQ(page->currentSettingsWidget()->objectName(), QStringLiteral("BaselineSubtractSettingsWidget"));
    uitest::saveScreenshot(page.get(), QStringLiteral("schemepage_baseline"));
}

TEST_F(SchemePageTest, ANewSessionTakesThePageBackToNoScheme)
{
    buildHandSession();
    page->show();
    page->selectDRSByName(kNext);
    ASSERT_TRUE(page->currentSettingsWidget());
    ASSERT_TRUE(Session().newSession());
    ostreltest::processEvents();
    EXPECT_EQ(current(), nullptr);
    EXPECT_EQ(page->currentSettingsWidget(), nullptr);
    EXPECT_TRUE(child<QWidget>("lightBox")->isVisible());
    EXPECT_FALSE(child<QPushButton>("crunchDataButton")->isEnabled());
    // The same scheme can be chosen again in the new session.
    page->selectDRSByName(kNext);
    ASSERT_TRUE(current());
    EXPECT_TRUE(page->currentSettingsWidget());
}

TEST_F(SchemePageTest, LeavingAndComingBackRestoresTheSettings)
{
    buildHandSession();
    page->selectDRSByName(kNext);
    ASSERT_TRUE(current());
    // First selection in a session: the constructor's defaults.
    EXPECT_EQ(current()->settings().value("MaskCutoff").toDouble(), 1000.0);
    current()->setSetting("MaskCutoff", 2500.0);
    current()->setSetting("exceptions", QVariantMap{{"Sr88", "RM_A"}});

    page->selectDRSByName(kClassic);
    ASSERT_TRUE(current());
    EXPECT_EQ(current()->drsName(), kClassic);
    EXPECT_EQ(current()->settings().value("MaskCutoff").toDouble(), 1000.0);
    current()->setSetting("MaskTrim", 1.5);

    page->selectDRSByName(kNext);
    ASSERT_TRUE(current());
    EXPECT_EQ(current()->settings().value("MaskCutoff").toDouble(), 2500.0);
    EXPECT_EQ(current()->settings().value("exceptions").toMap(), (QVariantMap{{"Sr88", "RM_A"}}));
    page->selectDRSByName(kClassic);
    EXPECT_EQ(current()->settings().value("MaskTrim").toDouble(), 1.5);
}

TEST_F(SchemePageTest, ASchemeThatCannotBeMadeLeavesThePageAsItWas)
{
    OstrelPlugin::PluginMetaData md;
    md.type = OstrelPlugin::DRS;
    md.name = QStringLiteral("Broken Scheme");
    md.scriptPath = ostreltest::unreachablePath(QStringLiteral("broken.py"));
    Plugins().registerPythonPlugin(md);
    ostreltest::processEvents();

    page->selectDRSByName(kBaseline);
    DataReductionScheme* before = current();
    ASSERT_TRUE(before);
    QWidget* panel = page->currentSettingsWidget();
    page->selectDRSByName(QStringLiteral("Broken Scheme"));
    ostreltest::processEvents();
    EXPECT_EQ(current(), before);
    EXPECT_EQ(page->currentSettingsWidget(), panel);
    const auto table = page->findChild<QTableView*>(QStringLiteral("drsTableView"));
    EXPECT_EQ(table->currentIndex().data().toString(), kBaseline);
    bool logged = false;
    for (unsigned long i = 0; i < OvLog().messageCount(); ++i)
        logged = logged || OvLog().entryAt(i)->message().contains(QStringLiteral("'Broken Scheme' could not be created"));
    EXPECT_TRUE(logged);
}

TEST_F(SchemePageTest, OptionsWriteTheirKeys)
{
    struct Case {
        const char* action;
        const char* key;
    };
    const Case cases[] = {{"actionCheckSelections", "DRS/CheckSelectionsBeforeCrunch"},
                          {"actionClearChannels", "DRS/ClearBeforeCrunch"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        QAction* a = action(c.action);
        ASSERT_TRUE(a);
        EXPECT_TRUE(a->isChecked());
        a->trigger();
        EXPECT_FALSE(QSettings().value(c.key).toBool());
        EXPECT_TRUE(QSettings().contains(c.key));
        a->trigger();
        EXPECT_TRUE(QSettings().value(c.key).toBool());
    }
    EXPECT_EQ(action("actionCheckSelections")->text(), QStringLiteral("Check selections before crunching"));
    EXPECT_EQ(action("actionClearChannels")->text(), QStringLiteral("Clear all channels before crunching"));
}

TEST_F(SchemePageTest, PresetsCarryEverySchemeAndLoadOnlyTheCurrentOneLive)
{
    HandSession h = buildHandSession();
    page->selectDRSByName(kBaseline);
    current()->setSetting("MaskCutoff", 77.0);
    page->selectDRSByName(kNext);
    current()->setSetting("MaskCutoff", 3000.0);

    paneltest::onNext<QInputDialog>([](QInputDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Save preset"));
        EXPECT_EQ(dialog->labelText(), QStringLiteral("Enter a name for the preset:"));
        dialog->setTextValue(QStringLiteral("lab A"));
        dialog->accept();
    });
    page->savePreset();
    const QVariantMap preset = QSettings().value("DRS/Presets/lab A").toMap();
    ASSERT_TRUE(preset.contains(kNext));
    ASSERT_TRUE(preset.contains(kBaseline));
    const QVariantMap next = preset.value(kNext).toMap();
    EXPECT_EQ(next.value("MaskCutoff").toDouble(), 3000.0);
    ASSERT_TRUE(next.contains("ExtraObjectSettings"));
    const QVariantMap extra = next.value("ExtraObjectSettings").toMap();
    EXPECT_TRUE(extra.value("ChannelSettings").toMap().contains("Ca43"));
    EXPECT_EQ(preset.value(kBaseline).toMap().value("MaskCutoff").toDouble(), 77.0);
    EXPECT_FALSE(preset.value(kBaseline).toMap().contains("ExtraObjectSettings"));

    // The stored preset is edited to name three schemes, one of them not current.
    QVariantMap edited = preset;
    QVariantMap nextEntry = next;
    nextEntry.insert("MaskCutoff", 4444.0);
    edited.insert(kNext, nextEntry);
    QVariantMap baselineEntry = preset.value(kBaseline).toMap();
    baselineEntry.insert("MaskCutoff", 88.0);
    edited.insert(kBaseline, baselineEntry);
    edited.insert(kClassic, QVariantMap{{"MaskTrim", 2.0}});
    QSettings().setValue("DRS/Presets/lab A", edited);

    // Change what the preset restores, then load it.
    h.sample->setProperty("Internal value", 99.0);
    channel("Ca43")->setProperty("External standard", QStringLiteral("Other"));
    QWidget* panelBefore = page->currentSettingsWidget();
    page->loadPreset(QStringLiteral("lab A"));
    ostreltest::processEvents();
    EXPECT_EQ(current()->settings().value("MaskCutoff").toDouble(), 4444.0);
    EXPECT_EQ(channel("Ca43")->property("External standard").toString(), QStringLiteral("RM_A"));
    EXPECT_DOUBLE_EQ(h.sample->property("Internal value").toDouble(), 5.0);
    EXPECT_NE(page->currentSettingsWidget(), panelBefore);
    EXPECT_EQ(Session().drsSettings(kBaseline).value("MaskCutoff").toDouble(), 88.0);
    EXPECT_EQ(Session().drsSettings(kClassic).value("MaskTrim").toDouble(), 2.0);
    // The Baseline instance is made again only when chosen: then it takes the loaded settings.
    page->selectDRSByName(kBaseline);
    EXPECT_EQ(current()->settings().value("MaskCutoff").toDouble(), 88.0);

    // The menu lists the stored presets after its two entries and the separator.
    auto* menu = page->findChild<QMenu*>(QStringLiteral("presetsMenu"));
    ASSERT_TRUE(menu);
    emit menu->aboutToShow();
    ASSERT_EQ(menu->actions().size(), 4);
    EXPECT_EQ(menu->actions().at(3)->text(), QStringLiteral("lab A"));
    emit menu->aboutToShow();
    EXPECT_EQ(menu->actions().size(), 4);
}

TEST_F(SchemePageTest, PresetsThatAreNoSettingsChangeNothing)
{
    buildHandSession();
    page->selectDRSByName(kNext);
    current()->setSetting("MaskCutoff", 1234.0);
    const QVariantMap before = current()->settings();
    const QVariantMap storeBefore = Session().drsSettingsMap();

    struct Case {
        const char* name;
        QVariant value;
    };
    const Case cases[] = {
        {"text", QStringLiteral("not a preset")},
        {"list", QVariantList{1, 2, 3}},
        {"entries that are no maps", QVariantMap{{kNext, QStringLiteral("x")}, {kBaseline, 12}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QSettings().setValue(QStringLiteral("DRS/Presets/") + c.name, c.value);
        page->loadPreset(QString::fromLatin1(c.name));
        EXPECT_EQ(current()->settings(), before);
        EXPECT_EQ(Session().drsSettingsMap(), storeBefore);
    }
    // A preset that no longer exists loads nothing either.
    page->loadPreset(QStringLiteral("gone"));
    EXPECT_EQ(current()->settings(), before);

    // A preset for a scheme nobody has, and extra settings naming absent channels and selections.
    QVariantMap odd{{"Unknown Scheme", QVariantMap{{"A", 1}}},
                    {kNext, QVariantMap{{"MaskCutoff", 10.0},
                                        {"ExtraObjectSettings",
                                         QVariantMap{{"ChannelSettings", QVariantMap{{"Nope99", QVariantMap{{"External standard", "X"}}}}},
                                                     {"SelectionSettings",
                                                      QVariantMap{{"Nogroup", QVariantMap{{"Internal value", 3.0}}}}}}}}}};
    QSettings().setValue("DRS/Presets/odd", odd);
    page->loadPreset(QStringLiteral("odd"));
    EXPECT_EQ(current()->settings().value("MaskCutoff").toDouble(), 10.0);
    EXPECT_EQ(Session().drsSettings("Unknown Scheme").value("A").toInt(), 1);

    // A name with a separator is refused: it would be a sub-group that no menu lists.
    paneltest::onNext<QInputDialog>([](QInputDialog* dialog) {
        paneltest::onNext<QMessageBox>([](QMessageBox* box) { box->accept(); });
        dialog->setTextValue(QStringLiteral("a/b"));
        dialog->accept();
    });
    page->savePreset();
    EXPECT_FALSE(QSettings().contains("DRS/Presets/a/b"));
}

TEST_F(SchemePageTest, ExportedPresetsReadBackWithPython)
{
    buildHandSession();
    page->selectDRSByName(kNext);
    current()->setSetting("MaskCutoff", 2500.0);
    paneltest::onNext<QInputDialog>([](QInputDialog* dialog) {
        dialog->setTextValue(QStringLiteral("exported"));
        dialog->accept();
    });
    page->savePreset();

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("presets.json"));
    PresetsManager manager;
    manager.setPrefix(QStringLiteral("DRS/Presets"));
    ASSERT_EQ(manager.list()->count(), 1);
    manager.list()->item(0)->setSelected(true);
    paneltest::onNext<QFileDialog>([path](QFileDialog* dialog) {
        ostreltest::typeIntoFileDialog(dialog, path);
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
    manager.exportPresets();
    ASSERT_TRUE(QFile::exists(path));

    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import json,sys; d=json.load(open(sys.argv[1])); e=d['exported']['Trace Elements Next'];"
                                 "print(json.dumps({'cutoff': e['MaskCutoff'], 'extra': sorted(e['ExtraObjectSettings'].keys()),"
                                 "'ca': e['ExtraObjectSettings']['ChannelSettings']['Ca43']['External standard']}))"),
                  path});
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QJsonObject read = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    EXPECT_EQ(read.value("cutoff").toDouble(), 2500.0);
    EXPECT_EQ(read.value("ca").toString(), QStringLiteral("RM_A"));
    EXPECT_TRUE(read.value("extra").toArray().contains(QStringLiteral("SelectionSettings")));
}

TEST_F(SchemePageTest, CrunchFromThePageComputesTheConcentrations)
{
    HandSession h = buildHandSession();
    page->selectDRSByName(kNext);
    ASSERT_TRUE(current());
    std::atomic<int> finished{0};
    QObject::connect(current(), &DataReductionScheme::finished, [&finished] { ++finished; });
    page->findChild<QPushButton*>(QStringLiteral("crunchDataButton"))->click();
    ASSERT_TRUE(ostreltest::waitFor([&finished] { return finished.load() > 0; }, 20000));
    ostreltest::processEvents();
    EXPECT_FALSE(page->isRunning());
    // Sample: (2000/20000) / (5000/10000) x (100 ppm / 10 wt%) x 5 wt% = 10 ppm.
    EXPECT_NEAR(resultOf(h.sample, QStringLiteral("Sr88_ppm")).value(), 10.0, 1e-9);
}

// The session's stored settings name the default material (as a template's run leaves them), no
// channel has a standard of its own: Crunch gives both channels the default. The default changed and
// Crunch pressed again gives what a fresh session with that default gives, for both schemes: the
// sample's strontium against RM_B, 20 ppm by the hand sum above with RM_B's 200 ppm.
TEST_F(SchemePageTest, CrunchAgainAfterTheDefaultMaterialChangedGivesWhatAFreshSessionGives)
{
    for (const QString& name : {kNext, kClassic}) {
        SCOPED_TRACE(name.toStdString());
        const auto crunch = [this] {
            std::atomic<int> finished{0};
            const auto c = QObject::connect(current(), &DataReductionScheme::finished, [&finished] { ++finished; });
            page->findChild<QPushButton*>(QStringLiteral("crunchDataButton"))->click();
            EXPECT_TRUE(ostreltest::waitFor([&finished] { return finished.load() > 0; }, 20000));
            QObject::disconnect(c);
            ostreltest::processEvents();
            return current()->finishedSuccessfully();
        };
        const auto session = [this, &name](const QString& material) {
            TearDown();
            SetUp();
            HandSession h = buildHandSession();
            addMaterial(QStringLiteral("RM_B"), {{"Ca", 10.0, 0.1, Result::wtpc}, {"Sr", 200.0, 4.0, Result::ppm}});
            const auto rmB = Session().data()->createSelectionGroup(QStringLiteral("RM_B"), SelectionGroup::sgReferenceMaterial);
            for (const Block& b : kRM) setInternalStandard(addSelection(rmB, b), QStringLiteral("Ca43"), 10.0, QStringLiteral("wtpc"));
            for (const char* c : {"Ca43", "Sr88"}) channel(QString::fromLatin1(c))->setProperty("External standard", QVariant());
            // The scheme's whole settings, as a run stores them.
            std::unique_ptr<DataReductionScheme> made(Plugins().createDRS(name));
            made->setSetting(QStringLiteral("IndexChannel"), QStringLiteral("Ca43"));
            made->setSetting(QStringLiteral("DefaultRefMat"), material);
            Session().setDRSSettings(name, made->settings());
            page->selectDRSByName(name);
            return h;
        };
        HandSession again = session(QStringLiteral("RM_A"));
        ASSERT_TRUE(current());
        ASSERT_TRUE(crunch()) << "the default material stands for the channels' standards";
        EXPECT_NEAR(resultOf(again.sample, QStringLiteral("Sr88_ppm")).value(), 10.0, 1e-9);
        current()->setSetting(QStringLiteral("DefaultRefMat"), QStringLiteral("RM_B"));
        ASSERT_TRUE(crunch());
        const double rerun = resultOf(again.sample, QStringLiteral("Sr88_ppm")).value();
        EXPECT_NEAR(rerun, 20.0, 1e-9);

        HandSession fresh = session(QStringLiteral("RM_B"));
        ASSERT_TRUE(crunch());
        EXPECT_EQ(resultOf(fresh.sample, QStringLiteral("Sr88_ppm")).value(), rerun);
    }
}

namespace {

// Holds a pool run at its first message until released, so a test can act while it runs.
struct RunGate
{
    std::atomic<bool> open{false};
    std::atomic<int> starts{0};
    QMetaObject::Connection hold(DataReductionScheme* scheme)
    {
        return QObject::connect(
            scheme, &DataReductionScheme::message, scheme,
            [this](const QString& m) {
                if (m != QStringLiteral("Starting...")) return;
                ++starts;
                while (!open.load()) QThread::msleep(5);
            },
            Qt::DirectConnection);
    }
};

} // namespace

TEST_F(SchemePageTest, CrunchDuringAPoolRunStartsNoSecondRun)
{
    buildHandSession();
    QSettings().setValue("Multithreading/DRS", true);
    page->selectDRSByName(kNext);
    DataReductionScheme* scheme = current();
    ASSERT_TRUE(scheme);
    RunGate gate;
    gate.hold(scheme);
    std::atomic<int> finished{0};
    QObject::connect(scheme, &DataReductionScheme::finished, [&finished] { ++finished; });

    auto* crunch = page->findChild<QPushButton*>(QStringLiteral("crunchDataButton"));
    crunch->click();
    ASSERT_TRUE(ostreltest::waitFor([&gate] { return gate.starts.load() == 1; }, 10000));
    EXPECT_TRUE(page->isRunning());
    crunch->click();
    crunch->click();
    ostreltest::processEvents();
    EXPECT_TRUE(page->isRunning());

    // Another scheme chosen meanwhile cannot start either; the running one is not deleted under its run.
    QPointer<DataReductionScheme> running(scheme);
    page->selectDRSByName(kBaseline);
    ostreltest::processEvents();
    ASSERT_TRUE(running);
    crunch->click();
    ostreltest::processEvents();
    EXPECT_EQ(gate.starts.load(), 1);

    gate.open = true;
    ASSERT_TRUE(ostreltest::waitFor([&finished] { return finished.load() == 1; }, 20000));
    ASSERT_TRUE(ostreltest::waitFor([&running] { return running.isNull(); }, 20000)) << "the replaced scheme stays";
    EXPECT_FALSE(page->isRunning());
    EXPECT_EQ(gate.starts.load(), 1);

    // Now a new run of the current scheme starts.
    std::atomic<int> baselineFinished{0};
    QObject::connect(current(), &DataReductionScheme::finished, [&baselineFinished] { ++baselineFinished; });
    crunch->click();
    ASSERT_TRUE(ostreltest::waitFor([&baselineFinished] { return baselineFinished.load() == 1; }, 20000));
    ostreltest::waitFor([this] { return !current()->isRunning(); }, 20000);
    EXPECT_FALSE(page->isRunning());
}

// While a run goes the button says "Abort"; its click asks the run to stop, and the log says so and
// then, as a warning and never as an error, what the stop left (the trace scheme stops at its next
// stage, held here before its first), never that a new run would follow.
TEST_F(SchemePageTest, TheCrunchButtonSaysAbortWhileARunGoesAndTheLogSaysWhatHappened)
{
    buildHandSession();
    QSettings().setValue("Multithreading/DRS", true);
    page->selectDRSByName(kNext);
    DataReductionScheme* scheme = current();
    ASSERT_TRUE(scheme);
    RunGate gate;
    gate.hold(scheme);
    std::atomic<int> finished{0};
    QObject::connect(scheme, &DataReductionScheme::finished, [&finished] { ++finished; });
    auto* crunch = page->findChild<QPushButton*>(QStringLiteral("crunchDataButton"));
    ASSERT_EQ(crunch->text(), QStringLiteral("Crunch Data!"));
    crunch->click();
    ASSERT_TRUE(ostreltest::waitFor([&gate] { return gate.starts.load() == 1; }, 10000));
    EXPECT_EQ(crunch->text(), QStringLiteral("Abort"));
    EXPECT_TRUE(crunch->isEnabled());
    page->show();
    for (const char* theme : {"light", "dark"}) {
        uitest::applyTheme(QString::fromLatin1(theme));
        ostreltest::processEvents();
        uitest::saveScreenshot(page.get(), QStringLiteral("scheme_page_abort_%1").arg(QString::fromLatin1(theme)));
    }
    crunch->click();
    // Asked once; the button waits for the run's end.
    EXPECT_FALSE(crunch->isEnabled());
    gate.open = true;
    ASSERT_TRUE(ostreltest::waitFor([&finished] { return finished.load() == 1; }, 20000));
    ASSERT_TRUE(ostreltest::waitFor([crunch] { return crunch->text() == QStringLiteral("Crunch Data!"); }, 5000));
    EXPECT_TRUE(crunch->isEnabled());
    const auto logOf = [](bool errorsOnly) {
        QStringList log;
        for (const auto& e : OvLog().entries())
            if (!errorsOnly || e->type() == LogEntry::Error) log << e->message();
        return log;
    };
    const QString report = QStringLiteral("The Trace Elements Next DRS was stopped before its end: it made no output channel");
    EXPECT_TRUE(ostreltest::waitFor([&] { return !logOf(false).filter(report).isEmpty(); }, 5000));
    const QStringList log = logOf(false);
    EXPECT_EQ(log.filter(QStringLiteral("Stopping the data reduction scheme 'Trace Elements Next' at the user's request.")).size(), 1)
        << log.join('\n').toStdString();
    EXPECT_EQ(log.filter(report).size(), 1) << log.join('\n').toStdString();
    EXPECT_TRUE(logOf(true).filter(QStringLiteral("interrupted")).isEmpty()) << logOf(true).join('\n').toStdString();
    EXPECT_TRUE(log.filter(QStringLiteral("finished before the stop reached it")).isEmpty());
    EXPECT_TRUE(log.filter(QStringLiteral("a new run starts")).isEmpty());
    // Nothing runs now: the window's Stop has nothing to ask.
    EXPECT_FALSE(page->abortRun());
}

TEST_F(SchemePageTest, ARunWaitingBetweenItsStagesEndsWhenItsSchemeIsReplaced)
{
    buildHandSession();
    page->selectDRSByName(kNext);
    auto* crunch = page->findChild<QPushButton*>(QStringLiteral("crunchDataButton"));
    {
        // A run that ends its first stage without finished(), as one that waits for the user's review.
        const QSignalBlocker quiet(current());
        crunch->click();
    }
    EXPECT_TRUE(page->isRunning());
    crunch->click();
    EXPECT_TRUE(page->isRunning());

    page->selectDRSByName(kBaseline);
    EXPECT_FALSE(page->isRunning());
    std::atomic<int> finished{0};
    QObject::connect(current(), &DataReductionScheme::finished, [&finished] { ++finished; });
    crunch->click();
    EXPECT_EQ(finished.load(), 1);
    EXPECT_FALSE(page->isRunning());
}
