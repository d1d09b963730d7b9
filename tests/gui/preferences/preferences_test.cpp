// The preferences window (search, defaults, Save, Restore Defaults), the start-up reset, the
// preferences file and the copy of shipped files into the user folders.
#include "guitest.h"
#include "translator/translator.h"
#include "log/log.h"
#include "preferencesfile.h"
#include "preferenceswindow.h"
#include "settingscatalogue.h"
#include "testenv.h"
#include "widgets/databrowser/tofchannels.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

namespace {

void clearStore()
{
    QSettings().clear();
}

QStringList visibleRows(QListWidget* list)
{
    QStringList rows;
    for (int i = 0; i < list->count(); ++i)
        if (!list->item(i)->isHidden())
            rows << list->item(i)->text();
    return rows;
}

QStringList filteredWidgets(QWidget* window)
{
    QStringList names;
    for (QWidget* w : window->findChildren<QWidget*>())
        if (w->property("filtered").toBool())
            names << w->objectName();
    names.sort();
    return names;
}

bool logHas(const QString& text)
{
    for (const auto& entry : OvLog().entries())
        if (entry->message().contains(text))
            return true;
    return false;
}

template <typename T>
T* child(QWidget* window, const char* name)
{
    T* found = window->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

void writeText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// Runs `action` on the next modal window whose object name is `name`; other modal windows on the way
// (the box of an error logged by an earlier case) are closed.
void onModalNamed(const QString& name, std::function<void(QWidget*)> action)
{
    guitest::onNextModal([name, action](QWidget* modal) {
        if (modal->objectName() == name) {
            action(modal);
            return;
        }
        modal->close();
        onModalNamed(name, action);
    });
}

} // namespace

TEST(PreferencesWindow, SearchShowsTheMatchingPagesAndHighlights)
{
    clearStore();
    OstrelPreferences window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    struct Case
    {
        const char* text;
        QStringList rows;
        const char* currentRow;
        QStringList mustBeFiltered;
        bool overlay;
    };
    const Case cases[] = {
        {"BASELINE",
         {"Stats", "Advanced"},
         "Advanced",
         {"baselineStatsComboBox", "baselineStatsLabel", "defaultBLStatsComboBox", "minSelDurationLineEdit"},
         false},
        {"python", {"Paths", "Style", "Advanced"}, "Advanced", {"pythonEnabledCheckBox", "pythonGroupBox", "uiLineEdit"}, false},
        {"colorblind", {}, nullptr, {}, true},
        {"zzz", {}, nullptr, {}, true},
    };
    for (const Case& c : cases) {
        window.filterLineEdit()->clear();
        QTest::keyClicks(window.filterLineEdit(), QString::fromLatin1(c.text));
        QApplication::processEvents();
        EXPECT_EQ(visibleRows(window.pageList()), c.rows) << c.text;
        const QStringList filtered = filteredWidgets(&window);
        for (const QString& name : c.mustBeFiltered)
            EXPECT_TRUE(filtered.contains(name)) << c.text << " " << name.toStdString();
        EXPECT_EQ(window.noMatchOverlay()->isVisible(), c.overlay) << c.text;
        if (c.currentRow) {
            EXPECT_EQ(window.pageList()->currentItem()->text(), QString::fromLatin1(c.currentRow)) << c.text;
            EXPECT_EQ(window.pages()->currentIndex(), window.pageList()->currentRow()) << c.text;
        } else {
            EXPECT_TRUE(filtered.isEmpty()) << c.text;
            EXPECT_EQ(window.pages()->currentWidget()->objectName(), QStringLiteral("blankPage")) << c.text;
        }
        if (QByteArray(c.text) != "colorblind")
            guitest::screenshot(&window, QStringLiteral("preferences_search_%1").arg(QString::fromLatin1(c.text)));
    }
    // Clearing the text shows every row again and takes the overlay away; the blank page stays.
    window.filterLineEdit()->clear();
    QApplication::processEvents();
    EXPECT_EQ(visibleRows(window.pageList()).size(), 7);
    EXPECT_FALSE(window.noMatchOverlay()->isVisible());
    EXPECT_EQ(window.pages()->currentWidget()->objectName(), QStringLiteral("blankPage"));
    EXPECT_TRUE(filteredWidgets(&window).isEmpty());
}

TEST(PreferencesWindow, AFreshStoreShowsTheDefaultsAndSaveWritesThem)
{
    clearStore();
    auto* window = new OstrelPreferences();
    window->show();
    EXPECT_EQ(child<QComboBox>(window, "languageComboBox")->currentText(), QStringLiteral("English"));
    EXPECT_EQ(child<QComboBox>(window, "localeComboBox")->currentText(), QStringLiteral("English"));
    EXPECT_EQ(child<QComboBox>(window, "agilentComboBox")->currentText(), QStringLiteral("dd MM yyyy hh mm ss"));
    EXPECT_EQ(child<QComboBox>(window, "defaultNormalStatsComboBox")->currentText(),
              QStringLiteral("Mean with 3 S.D. outlier reject"));
    EXPECT_EQ(child<QComboBox>(window, "baselineSplineComboBox")->currentText(), QStringLiteral("Spline_AutoSmooth"));
    EXPECT_EQ(child<QComboBox>(window, "baselineSplineComboBox")->count(), 22) << "MeanMean (2) to Spline_AutoSmooth (23)";
    EXPECT_EQ(child<QComboBox>(window, "uiCSComboBox")->count(), 3) << "companion files are not offered";
    EXPECT_EQ(child<QComboBox>(window, "uiCSComboBox")->currentText(), QStringLiteral("dark.css"));
    EXPECT_TRUE(child<QWidget>(window, "timeGapSpinBox")->isHidden());
    EXPECT_TRUE(child<QWidget>(window, "mtGroupBox")->isHidden());
    EXPECT_TRUE(child<QWidget>(window, "pythonGroupBox")->isHidden());

    child<QDoubleSpinBox>(window, "logEventDurationSpinBox")->setValue(250);
    child<QComboBox>(window, "icpTofFormatComboBox")->setCurrentIndex(1);
    QPushButton* save = window->buttonBox()->button(QDialogButtonBox::Save);
    QPointer<OstrelPreferences> guard(window);
    QTest::mouseClick(save, Qt::LeftButton);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull()) << "Save closes and deletes the window";
    QSettings s;
    EXPECT_EQ(s.value(QStringLiteral("MinimumLaserLogOnDuration")).toDouble(), 0.25);
    EXPECT_EQ(s.value(QStringLiteral("icpTOF/ConvertToCPS")).toBool(), false);
    EXPECT_EQ(s.value(QStringLiteral("Stats/NormalDefault")).toInt(), 2);
    EXPECT_EQ(s.value(QStringLiteral("ImportLocale")).toInt(), 31);
    EXPECT_FALSE(s.contains(QStringLiteral("Stylesheet"))) << "an unchanged theme is not written";
}

TEST(PreferencesWindow, MinimumSelectionDurationFallsBackToOneSecond)
{
    struct Case
    {
        const char* text;
        double stored;
        bool logged;
    };
    const Case cases[] = {{"0", 1.0, true}, {"abc", 1.0, true}, {"", 1.0, true}, {"0.5", 0.5, false}, {"-2", -2.0, false}};
    for (const Case& c : cases) {
        clearStore();
        const int before = OvLog().entries().size();
        OstrelPreferences window;
        child<QLineEdit>(&window, "minSelDurationLineEdit")->setText(QString::fromLatin1(c.text));
        window.saveSettings();
        EXPECT_EQ(QSettings().value(QStringLiteral("MinimumAdjustableSelectionDuration_s")).toDouble(), c.stored) << c.text;
        bool logged = false;
        const auto entries = OvLog().entries();
        for (int i = before; i < entries.size(); ++i)
            logged |= entries[i]->message().contains(QStringLiteral("minimum adjustable selection duration"));
        EXPECT_EQ(logged, c.logged) << c.text;
    }
    // The errors logged above reach the application's error box through queued calls: let them
    // arrive now and close that box, so that it does not open in the middle of the next test.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->objectName() == QLatin1String("loggedErrorBox")) modal->close();
    });
    closer.start(20);
    QCoreApplication::processEvents();
    closer.stop();
}

TEST(PreferencesWindow, TheTimeOfFlightButtonsOpenTheirChannelWindows)
{
    struct Case {
        const char* button;
        const char* label;
        const char* key;
    };
    const Case cases[] = {{"icpTOFChannelsButton", "icpTOFChannelsLabel", "icpTOF/Channels"},
                          {"vitesseChannelsButton", "vitesseChannelsLabel", "Vitesse/Channels"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        clearStore();
        OstrelPreferences window;
        auto* button = child<QPushButton>(&window, c.button);
        ASSERT_TRUE(button->isEnabled());
        button->click();
        TOFChannelsWidget* channels = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* t = qobject_cast<TOFChannelsWidget*>(w); t && t->isVisible()) channels = t;
        ASSERT_NE(channels, nullptr);
        EXPECT_FALSE(channels->isModal());
        EXPECT_EQ(channels->windowTitle(), QStringLiteral("TOF channels"));
        // The window stores a choice of its own kind; the label follows once the window is gone.
        QPointer<TOFChannelsWidget> watched(channels);
        QSettings().setValue(QLatin1String(c.key), QStringList{"Fe56", "Pb208"});
        channels->close();
        ostreltest::waitFor([&watched] { return watched.isNull(); }, 2000);
        EXPECT_TRUE(watched.isNull());
        EXPECT_EQ(child<QLabel>(&window, c.label)->text(), QStringLiteral("2 channels"));
    }
}

TEST(PreferencesWindow, RestoreDefaultsAfterYesStaysOpenWithTheDefaults)
{
    clearStore();
    QSettings s;
    s.setValue(QStringLiteral("Stats/NormalDefault"), 5);
    s.setValue(QStringLiteral("Splines/Discontinuities/Mode"), QStringLiteral("By selection time gaps"));
    s.setValue(QStringLiteral("Imaging/ImageLongLength"), 700);
    s.setValue(QStringLiteral("Stylesheet"), QStringLiteral("light.css"));
    OstrelPreferences window;
    window.show();
    EXPECT_FALSE(child<QWidget>(&window, "timeGapSpinBox")->isHidden());
    EXPECT_EQ(child<QComboBox>(&window, "defaultNormalStatsComboBox")->currentData().toInt(), 5);
    onModalNamed(QStringLiteral("resetPreferencesBox"), [](QWidget* box) {
        guitest::screenshot(box, QStringLiteral("preferences_reset_question"));
        auto* message = qobject_cast<QMessageBox*>(box);
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->text(), QStringLiteral("Reset all preferences?"));
        message->button(QMessageBox::Yes)->click();
    });
    QTest::mouseClick(window.buttonBox()->button(QDialogButtonBox::RestoreDefaults), Qt::LeftButton);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(s.value(QStringLiteral("Stats/NormalDefault")).toInt(), 2);
    EXPECT_EQ(s.value(QStringLiteral("Splines/Discontinuities/Mode")).toString(), QStringLiteral("None"));
    EXPECT_EQ(s.value(QStringLiteral("Stylesheet")).toString(), QStringLiteral("dark.css"));
    EXPECT_EQ(s.value(QStringLiteral("Imaging/ImageLongLength")).toInt(), 700) << "the restore leaves this key";
    EXPECT_EQ(child<QComboBox>(&window, "defaultNormalStatsComboBox")->currentData().toInt(), 2);
    EXPECT_TRUE(child<QWidget>(&window, "timeGapSpinBox")->isHidden());
    EXPECT_EQ(child<QComboBox>(&window, "agilentComboBox")->count(), 8) << "lists are filled once";
}

TEST(PreferencesWindow, ResetWarningsIsNotUndoneBySave)
{
    clearStore();
    QSettings s;
    s.setValue(QStringLiteral("ostrelwarnings/import_size_warning"), true);
    s.setValue(QStringLiteral("ostrelwarnings/other"), false);
    OstrelPreferences window;
    QWidget* page = window.findChild<QWidget*>(QStringLiteral("warningsPage"));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->findChildren<QCheckBox*>().size(), 2);
    QTest::mouseClick(child<QPushButton>(&window, "resetWarningsButton"), Qt::LeftButton);
    window.saveSettings();
    EXPECT_FALSE(s.contains(QStringLiteral("ostrelwarnings/import_size_warning")));
    EXPECT_FALSE(s.contains(QStringLiteral("ostrelwarnings/other")));
    EXPECT_TRUE(logHas(QStringLiteral("Reset all warnings")));
}

TEST(SettingsCatalogue, StartUpResetWritesItsKeysOnly)
{
    clearStore();
    QSettings s;
    s.setValue(QStringLiteral("Paths/ImagingInspectorsPath"), QStringLiteral("/x"));
    s.setValue(QStringLiteral("Paths/DatabaseScriptsPath"), QStringLiteral("/y"));
    s.setValue(QStringLiteral("Stats/NormalDefault"), 5);
    s.setValue(QStringLiteral("Language"), QStringLiteral("Deutsch"));
    resetSettings();
    const QString dir = QCoreApplication::applicationDirPath();
    EXPECT_EQ(s.value(QStringLiteral("Language")).toString(), QStringLiteral("English"));
    EXPECT_EQ(s.value(QStringLiteral("Paths/UIPluginsPath")).toString(), dir + QStringLiteral("/UI"));
    EXPECT_EQ(s.value(QStringLiteral("Paths/PythonHelpersPath")).toString(), QStringLiteral(":/site-packages"));
    EXPECT_FALSE(s.contains(QStringLiteral("Paths/ImagingInspectorsPath")));
    EXPECT_FALSE(s.contains(QStringLiteral("Paths/DatabaseScriptsPath")));
    EXPECT_TRUE(s.value(QStringLiteral("PythonEnabled")).toBool());
    EXPECT_TRUE(s.value(QStringLiteral("FirstRun")).toBool());
    EXPECT_EQ(s.value(QStringLiteral("Stats/NormalDefault")).toInt(), 5) << "not a key of the start-up reset";
}

TEST(PreferencesFile, ExportLeavesOutTheTwelvePrefixesAndKeepsTypes)
{
    clearStore();
    QSettings s;
    s.setValue(QStringLiteral("Paths/UIPluginsPath"), QStringLiteral("/ui"));
    s.setValue(QStringLiteral("paths/lastImport"), QStringLiteral("/data"));
    s.setValue(QStringLiteral("Stats/NormalDefault"), 2);
    s.setValue(QStringLiteral("UseColorblindStyleMods"), QStringLiteral("true")); // as an INI store hands it back
    s.setValue(QStringLiteral("recentSessions"), QVariantMap{{QStringLiteral("/a.ov4"), 1}});
    s.setValue(QStringLiteral("FirstRun"), false);
    QTemporaryDir dir;
    QString written;
    ASSERT_TRUE(preferencesfile::writeFile(dir.filePath(QStringLiteral("prefs.JSON")), &written));
    EXPECT_EQ(written, dir.filePath(QStringLiteral("prefs.JSON.json")));
    // Read back by Python's json module, independently of Qt.
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QStringLiteral("import json,sys; d=json.load(open(sys.argv[1])); "
                                                       "print(sorted(d.keys())); print(repr(d['Stats/NormalDefault']), "
                                                       "repr(d['UseColorblindStyleMods']))"),
                  written});
    ASSERT_TRUE(python.waitForFinished(20000));
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()),
              QStringLiteral("['Stats/NormalDefault', 'UseColorblindStyleMods', 'paths/lastImport']\n2 True\n"));
    EXPECT_TRUE(logHas(QStringLiteral("Exported preferences to file ") + written));
    EXPECT_FALSE(preferencesfile::writeFile(dir.filePath(QStringLiteral("missing/prefs"))));
    EXPECT_TRUE(logHas(QStringLiteral("Could not save preferences to file")));
}

TEST(PreferencesFile, ImportTakesTheChosenGroupsAndRefusesWhatTheExportLeavesOut)
{
    clearStore();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("foreign.json"));
    writeText(path, R"({"Stats/BaselineDefault": 1, "Stats/NormalDefault": 31, "Language": "English",
        "Splines/BaselineDefault": 12, "Stat/Other": 5, "Paths/UIPluginsPath": "/tmp/evil",
        "PathsX": "x", "Multithreading/DRS": true, "PythonEnabled": true, "FirstRun": false,
        "Imaging/ImageLongLength": "lots", "ImportLocale": null, "UseColorblindStyleMods": {"a": 1},
        "Custom/List": [1, "two"]})");
    QVariantMap values;
    ASSERT_TRUE(preferencesfile::readFile(path, &values));
    const QStringList groups = preferencesfile::groups(values);
    EXPECT_EQ(groups.mid(0, 4), (QStringList{"Custom", "FirstRun", "Imaging", "ImportLocale"}));

    // Only "Stats" checked: the two Stats keys, not "Stat/Other" of the shorter-named group.
    onModalNamed(QStringLiteral("importPreferencesDialog"), [](QWidget* dialog) {
        guitest::screenshot(dialog, QStringLiteral("preferences_import_groups"));
        auto* list = dialog->findChild<QListWidget*>();
        ASSERT_NE(list, nullptr);
        dialog->findChild<QToolButton*>(QStringLiteral("selectNoneButton"))->click();
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text() == QLatin1String("Stats"))
                list->item(i)->setCheckState(Qt::Checked);
        dialog->findChild<QToolButton*>(QStringLiteral("importSelectedButton"))->click();
    });
    preferencesfile::importPreferencesFile(path);
    QSettings s;
    EXPECT_EQ(s.value(QStringLiteral("Stats/BaselineDefault")).toInt(), 1);
    EXPECT_EQ(s.value(QStringLiteral("Stats/NormalDefault")).toInt(), 31);
    EXPECT_FALSE(s.contains(QStringLiteral("Stat/Other")));
    EXPECT_FALSE(s.contains(QStringLiteral("Language")));
    EXPECT_TRUE(logHas(QStringLiteral("Imported preferences from file ") + path));

    // Every group: the keys the export leaves out, nulls and values of the wrong kind are skipped.
    clearStore();
    const int written = preferencesfile::apply(values, groups);
    for (const char* refused : {"Paths/UIPluginsPath", "PathsX", "Multithreading/DRS", "PythonEnabled", "FirstRun",
                                "Imaging/ImageLongLength", "ImportLocale", "UseColorblindStyleMods"})
        EXPECT_FALSE(s.contains(QString::fromLatin1(refused))) << refused;
    for (const char* taken : {"Stats/BaselineDefault", "Language", "Splines/BaselineDefault", "Stat/Other", "Custom/List"})
        EXPECT_TRUE(s.contains(QString::fromLatin1(taken))) << taken;
    EXPECT_EQ(written, 6);
    EXPECT_EQ(s.value(QStringLiteral("Splines/BaselineDefault")).userType(), QMetaType::Int);
}

TEST(PreferencesFile, FilesThatAreNoObjectAreRefused)
{
    QTemporaryDir dir;
    QByteArray deep;
    for (int i = 0; i < 1000; ++i)
        deep += '[';
    for (int i = 0; i < 1000; ++i)
        deep += ']';
    const QList<QPair<const char*, QByteArray>> files = {
        {"not json", "this is not json"}, {"array", "[1, 2]"}, {"empty", ""}, {"nested 1000 deep", deep}};
    for (const auto& f : files) {
        const QString path = dir.filePath(QString::fromLatin1(f.first));
        writeText(path, f.second);
        QVariantMap values;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(preferencesfile::readFile(path, &values)) << f.first;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << f.first;
        EXPECT_TRUE(logHas(QStringLiteral("Could not import preferences from file ") + path)) << f.first;
    }
    QVariantMap values;
    EXPECT_FALSE(preferencesfile::readFile(dir.filePath(QStringLiteral("missing.json")), &values));
}

TEST(RestoredFiles, CopiesReplaceThroughATemporaryFileAndNeedAFolder)
{
    QTemporaryDir source;
    QTemporaryDir target;
    writeText(source.filePath(QStringLiteral("a.json")), "new a");
    writeText(source.filePath(QStringLiteral("b.json")), "new b");
    writeText(source.filePath(QStringLiteral("c.txt")), "not matched");
    writeText(target.filePath(QStringLiteral("a.json")), "old a");
    QFile::setPermissions(source.filePath(QStringLiteral("b.json")), QFileDevice::ReadOwner);

    EXPECT_EQ(copyResourceFiles(source.path(), target.path(), {QStringLiteral("*.json")}), 2);
    QFile a(target.filePath(QStringLiteral("a.json")));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), QByteArray("new a"));
    EXPECT_TRUE(QFileInfo(target.filePath(QStringLiteral("b.json"))).permissions() & QFileDevice::WriteOwner);
    EXPECT_FALSE(QFileInfo::exists(target.filePath(QStringLiteral("c.txt"))));
    EXPECT_EQ(QDir(target.path()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no temporary file is left";

    // No folder stored (or one that does not exist): refused with an entry, never the working folder.
    const QString cwdCopy = QDir::current().filePath(QStringLiteral("a.json"));
    for (const QString& destination : {QString(), target.filePath(QStringLiteral("missing"))}) {
        EXPECT_EQ(copyResourceFiles(source.path(), destination, {QStringLiteral("*.json")}), 0);
        EXPECT_TRUE(logHas(QStringLiteral("There is no folder to copy")));
    }
    EXPECT_FALSE(QFileInfo::exists(cwdCopy));
}

TEST(PreferencesWindow, LanguageQuestionOnlyForAnotherLanguageAndCancelRestores)
{
    clearStore();
    OstrelPreferences window;
    window.show();
    auto* box = child<QComboBox>(&window, "languageComboBox");
    ASSERT_NE(box, nullptr);
    // A second language as the translator would list it.
    box->addItem(QStringLiteral("Deutsch"));
    bool asked = false;
    onModalNamed(QStringLiteral("changeLanguageBox"), [&asked](QWidget* modal) {
        asked = true;
        auto* message = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->informativeText(), QStringLiteral("Are you sure you want to change Language to Deutsch?"));
        message->button(QMessageBox::Cancel)->click();
    });
    box->setCurrentText(QStringLiteral("Deutsch"));
    EXPECT_TRUE(asked);
    EXPECT_EQ(box->currentText(), QStringLiteral("English"));
    EXPECT_FALSE(QSettings().contains(QStringLiteral("Language")));
}

TEST(PreferencesWindow, OpeningAsksNothingAboutTheLanguage)
{
    // "" is what an earlier first-run dialog stored when its list started blank.
    for (const QString& stored : {QStringLiteral("English"), QString()}) {
        clearStore();
        QSettings().setValue(QStringLiteral("Language"), stored);
        // As the program starts: the translator takes the stored name.
        OvTranslator().setTranslator(stored);
        QString asked;
        guitest::onNextModal([&asked](QWidget* modal) {
            asked = modal->objectName();
            modal->close();
        }, 1500);
        OstrelPreferences window;
        window.show();
        QTest::qWait(300);
        ostreltest::processEvents();
        EXPECT_TRUE(asked.isEmpty()) << asked.toStdString();
        EXPECT_EQ(child<QComboBox>(&window, "languageComboBox")->currentText(), QStringLiteral("English"));
        QTest::qWait(1300);
    }
    OvTranslator().setTranslator(QStringLiteral("English"));
}
