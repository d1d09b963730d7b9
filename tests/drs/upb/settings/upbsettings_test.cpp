// The U-Pb scheme's settings page: what building it writes back, the lists and their refills, the rows
// each choice shows, the template variant's crops, restored fits and "Start over".

#include "upbgeochronology.h"
#include "upbsettingswidget.h"

#include "datamanager/datamanager.h"
#include "log/log.h"
#include "records/timeseriesdata.h"
#include "referencematerialmanager/referencematerial.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "sessionmanager.h"
#include "testenv.h"

#include <QComboBox>
#include <QLabel>
#include <QDir>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Each test gets its own session, scheme and empty materials folder. The pattern is to put
// channels, materials and settings in place, build a page, then compare its widgets with what the
// scheme has stored. Settings meant to be read at build time must therefore be set before page()
// is called.
class UPbSettingsTest : public ::testing::Test
{
protected:
    // The materials path is set before the session starts, and the scheme is built last, once the
    // events queued by the new session have run. A failed ASSERT here stops the test body from
    // running, so no test meets a null scheme.
    void SetUp() override
    {
        ASSERT_TRUE(m_materials.isValid());
        QSettings().setValue("Paths/ReferenceMaterialPath", m_materials.path());
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
        scheme = std::make_unique<UPbGeochronology>();
    }

    // Registers a ten-point channel of ones at times 0 to 9. These tests look only at the name,
    // which is what the channel lists offer.
    void addInput(const QString& name)
    {
        auto time = QSharedPointer<OstrelArray>::create(arma::linspace(0, 9, 10));
        auto data = QSharedPointer<OstrelArray>::create(arma::ones(10));
        auto channel = QSharedPointer<TimeSeriesData>::create(name, TimeSeriesData::tsInput, time, data);
        Session().data()->registerTimeSeries(TimeSeriesData::tsInput, channel, true);
    }

    // The new object is handed to the session's manager and is not deleted here.
    void addMaterial(const QString& name)
    {
        auto* rm = new ReferenceMaterial();
        rm->setProperty(QStringLiteral("Name"), name);
        Session().RMs()->addReferenceMaterial(rm);
    }

    // The caller owns the page. Held as a local in the test body, it is destroyed before the
    // fixture's scheme, which it works on.
    std::unique_ptr<QWidget> page(bool forTemplate = false)
    {
        return std::unique_ptr<QWidget>(forTemplate ? scheme->PTsettingsWidget() : scheme->settingsWidget());
    }

    template <typename T>
    static T* child(QWidget* w, const char* name)
    {
        // The lookup goes by object name through all nested children, so renaming a widget in the
        // form breaks these tests.
        T* found = w->findChild<T*>(QString::fromLatin1(name));
        // A fatal ASSERT needs a function returning void, so a missing widget is recorded here
        // under its name and the null pointer is still returned.
        EXPECT_TRUE(found) << name;
        return found;
    }

    // Reads from the scheme, not from a widget, so a test can tell a value that is only shown from
    // one that was written back.
    QVariant stored(const char* key) { return scheme->settings().value(QString::fromLatin1(key)); }

    // Declared before the scheme and so destroyed after it: the folder outlives the scheme.
    QTemporaryDir m_materials;
    std::unique_ptr<UPbGeochronology> scheme;
};

// Keeps the list order, so comparisons check order as well as content. A combo without items gives
// an empty list, which differs from a list holding one empty string.
QStringList items(QComboBox* combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
    return texts;
}

} // namespace

TEST_F(UPbSettingsTest, WithoutDataTheListsKeepTheStoredNames)
{
    auto w = page();
    EXPECT_EQ(items(child<QComboBox>(w.get(), "indexChannelComboBox")), QStringList{"U238"});
    EXPECT_EQ(items(child<QComboBox>(w.get(), "maskChannelComboBox")), QStringList{"U238"});
    EXPECT_EQ(stored("IndexChannel").toString(), "U238");
    EXPECT_EQ(stored("MaskChannel").toString(), "U238");
    EXPECT_TRUE(child<QGroupBox>(w.get(), "maskGroupBox")->isChecked());
    EXPECT_TRUE(stored("MaskResults").toBool());
    // The start page alone: review rows hidden.
    EXPECT_TRUE(child<QWidget>(w.get(), "ratioLabel")->isHidden());
    // The page is never shown, so isVisible() would be false for every child; isHidden() tells
    // which ones were hidden themselves.
    EXPECT_TRUE(child<QWidget>(w.get(), "startButton")->isHidden());
    EXPECT_EQ(child<QStackedWidget>(w.get(), "stackedWidget")->currentIndex(), 0);
    w->resize(774, 822);
    EXPECT_TRUE(w->grab().save(ostreltest::screenshotDir() + QStringLiteral("/upb_settings_page.png")));
}

TEST_F(UPbSettingsTest, NamesNotOfferedFallToTheFirstChoiceAndRefillsFollowTheData)
{
    addInput("Pb206");
    addInput("Pb207");
    // Added against the alphabet, so that picking GJ1 below proves sorting and not just the order
    // of adding.
    addMaterial("Z_91500");
    addMaterial("GJ1");
    // Four stored values that match nothing on offer. Three are checked against fixed lists of
    // choices; the reference material depends on what the session holds.
    scheme->setSetting("DefaultFitType", "Cubic");
    scheme->setSetting("BeamSecondsMethod", "");
    scheme->setSetting("ReferenceMaterial", "Plesovice");
    scheme->setSetting("MaskMethod", "By eye");
    auto w = page();
    EXPECT_EQ(stored("IndexChannel").toString(), "Pb206");
    EXPECT_EQ(stored("MaskChannel").toString(), "Pb206");
    EXPECT_EQ(stored("ReferenceMaterial").toString(), "GJ1"); // first in sorted order
    // A fit type the declaration refuses (no run takes it): the page shows and keeps the default, and
    // says so.
    EXPECT_EQ(stored("DefaultFitType").toString(), "Exponential");
    auto* fitWarning = child<QLabel>(w.get(), "defaultFitWarningLabel");
    EXPECT_FALSE(fitWarning->isHidden());
    EXPECT_TRUE(fitWarning->text().contains("Exponential is shown")) << fitWarning->text().toStdString();
    EXPECT_TRUE(fitWarning->toolTip().contains("\"DefaultFitType\" is \"Cubic\""))
        << fitWarning->toolTip().toStdString();
    QStringList logged;
    for (const QSharedPointer<LogEntry>& e : OvLog().entries())
        if (e->type() == LogEntry::Warning) logged << e->message();
    // Exactly one warning per refused setting: none would hide the replacement from the user, and
    // two would mean that building the page reports it twice.
    for (const char* named : {"\"DefaultFitType\" is \"Cubic\", which is none of its choices",
                              "\"BeamSecondsMethod\" is \"\", which is none of its choices",
                              "\"MaskMethod\" is \"By eye\", which is none of its choices"})
        EXPECT_TRUE(logged.filter(QString::fromUtf8(named)).size() == 1) << named << "\n"
                                                                         << logged.join("\n").toStdString();
    w->resize(774, 822);
    EXPECT_TRUE(w->grab().save(ostreltest::screenshotDir() + QStringLiteral("/upb_settings_unknown_fit_type.png")));
    // The lists offer the declared choices; refused values show as their defaults.
    EXPECT_EQ(items(child<QComboBox>(w.get(), "beamSecondsMethodComboBox")),
              UPbGeochronology::beamSecondsMethods());
    EXPECT_EQ(items(child<QComboBox>(w.get(), "maskMethodComboBox")), UPbGeochronology::maskMethods());
    EXPECT_EQ(items(child<QComboBox>(w.get(), "defaultFitComboBox")), UPbGeochronology::fitTypes());
    EXPECT_EQ(items(child<QComboBox>(w.get(), "uIsotopeSelectionComboBox")),
              UPbGeochronology::uIsotopeModes());
    EXPECT_EQ(stored("BeamSecondsMethod").toString(), "Laser log");
    EXPECT_EQ(stored("MaskMethod").toString(), "Laser log");
    // Building the page has replaced the refused values in the settings themselves, so nothing is
    // left to refuse.
    EXPECT_TRUE(scheme->settingRefusals().isEmpty());

    // A data change that keeps the channel keeps it.
    auto* index = child<QComboBox>(w.get(), "indexChannelComboBox");
    // Pb207 is the second item, so keeping it through the refill cannot be confused with falling
    // back to the first.
    index->setCurrentText("Pb207");
    emit Session().data()->dataChanged();
    EXPECT_EQ(index->currentText(), "Pb207");
    EXPECT_EQ(stored("IndexChannel").toString(), "Pb207");

    // No channels: one empty item and empty settings; channels back: the first one.
    Session().data()->removeTimeSeriesByType(TimeSeriesData::tsInput);
    emit Session().data()->dataChanged();
    EXPECT_EQ(items(index), QStringList{""});
    EXPECT_EQ(stored("IndexChannel").toString(), "");
    EXPECT_EQ(stored("MaskChannel").toString(), "");
    addInput("U238");
    emit Session().data()->dataChanged();
    EXPECT_EQ(stored("IndexChannel").toString(), "U238");

    // After a change of materials they are listed in the manager's order.
    auto* rm = child<QComboBox>(w.get(), "referenceMaterialComboBox");
    emit Session().RMs()->referenceMaterialsChanged();
    EXPECT_EQ(items(rm), Session().RMs()->referenceMaterialNames());
    // The selection is held by name: GJ1 stays current wherever the refill places it.
    EXPECT_EQ(rm->currentText(), "GJ1");
}

// One page serves all cases in turn, so each starts from the choices the earlier ones left. The
// sensitivity row, for instance, goes shown, hidden, hidden, shown.
TEST_F(UPbSettingsTest, ChoicesShowAndHideTheirRows)
{
    auto w = page();
    struct Case
    {
        const char* combo;
        const char* choice;
        // Either the label or the editor of a row, so that the cases cover both halves.
        const char* row;
        bool shown;
    };
    const Case cases[] = {
        {"beamSecondsMethodComboBox", "Jump threshold", "beamSecondsSensitivityDoubleSpinBox", true},
        {"beamSecondsMethodComboBox", "Gaps between samples", "beamSecondsSensitivityDoubleSpinBox", false},
        {"beamSecondsMethodComboBox", "Laser log", "beamSecondsSensitivityLabel", false},
        {"beamSecondsMethodComboBox", "Cutoff threshold", "beamSecondsSensitivityLabel", true},
        {"maskMethodComboBox", "Laser log", "maskChannelComboBox", false},
        {"maskMethodComboBox", "Laser log", "maskThresholdLabel", false},
        {"maskMethodComboBox", "Cutoff", "maskThresholdDoubleSpinBox", true},
        {"uIsotopeSelectionComboBox", "235 when 238 high", "uIsotopeCutoffDoubleSpinBox", true},
        {"uIsotopeSelectionComboBox", "235 and 238", "uIsotopeCutoffLabel", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.combo << " " << c.choice << " " << c.row);
        child<QComboBox>(w.get(), c.combo)->setCurrentText(c.choice);
        EXPECT_EQ(!child<QWidget>(w.get(), c.row)->isHidden(), c.shown);
    }
    // The choice of the last case, which shows that changing the combo also stores its text.
    EXPECT_EQ(stored("UIsotopeMode").toString(), "235 and 238");
    // The beam seconds method is now "Cutoff threshold"; the maximum stays on show beside the
    // sensitivity.
    EXPECT_FALSE(child<QWidget>(w.get(), "beamSecondsMaxSpinBox")->isHidden());

    auto* mask = child<QGroupBox>(w.get(), "maskGroupBox");
    mask->setChecked(false);
    EXPECT_FALSE(stored("MaskResults").toBool());
    // An unchecked group box disables its children, so the mask fields stay visible but cannot be
    // edited.
    EXPECT_FALSE(child<QWidget>(w.get(), "maskTrimDoubleSpinBox")->isEnabled());
}

TEST_F(UPbSettingsTest, NumbersAreWrittenBackOnlyWhereTheFormSaysSo)
{
    // Each of these four values is treated differently on loading: kept though not offered,
    // clamped and stored, clamped for display only, and scaled for display.
    scheme->setSetting("UIsotopeMode", "U238");
    scheme->setSetting("BeamSecondsSensitivity", 5e8);
    scheme->setSetting("BeamSecondsMaximum", 5000);
    scheme->setSetting("l238", 1.55125e-10);
    auto w = page();
    // An unknown isotope mode: the first item shows, the setting stays, the cutoff row is hidden.
    EXPECT_EQ(child<QComboBox>(w.get(), "uIsotopeSelectionComboBox")->currentText(), "238 only");
    EXPECT_EQ(stored("UIsotopeMode").toString(), "U238");
    EXPECT_TRUE(child<QWidget>(w.get(), "uIsotopeCutoffLabel")->isHidden());
    // Clamped and written back; shown clamped but kept.
    EXPECT_EQ(stored("BeamSecondsSensitivity").toDouble(), 1e8);
    EXPECT_EQ(child<QDoubleSpinBox>(w.get(), "beamSecondsMaxSpinBox")->value(), 1000);
    EXPECT_EQ(stored("BeamSecondsMaximum").toInt(), 5000);
    // Decay constants shown times 1e9 and stored divided by it only after an edit.
    auto* l238 = child<QDoubleSpinBox>(w.get(), "l238SpinBox");
    // 1.55125e-10 times 1e9 is 0.155125. The tolerance admits that value as well as its rounding
    // to 0.15512 or 0.15513.
    EXPECT_NEAR(l238->value(), 0.15512, 1.1e-5);
    // Building the page must not write the constant back, or a rounding in the box could change it
    // without any edit.
    EXPECT_EQ(stored("l238").toDouble(), 1.55125e-10);
    l238->setValue(0.2);
    EXPECT_DOUBLE_EQ(stored("l238").toDouble(), 0.2e-9);
}

// A decay constant typed into its box (times 1e9) is stored with all its digits.
TEST_F(UPbSettingsTest, DecayConstantEditsKeepTheirDigits)
{
    const struct {
        const char* box;
        const char* key;
        double value; // per year, the scheme's defaults
    } cases[] = {{"l238SpinBox", "l238", 1.55125e-10}, {"l235SpinBox", "l235", 9.8485e-10}, {"l232SpinBox", "l232", 4.9475e-11}};
    for (const auto& c : cases)
        scheme->setSetting(QString::fromLatin1(c.key), c.value);
    auto w = page();
    for (const auto& c : cases) {
        auto* box = child<QDoubleSpinBox>(w.get(), c.box);
        // A spin box signals only a real change. Without this detour, setting the value already
        // shown would write nothing, and the check would pass on the number stored before the page
        // was built.
        box->setValue(0.3);
        // The box needs at least six decimals for this: l232 becomes 0.049475, and a spin box
        // rounds to its decimals on setValue.
        box->setValue(c.value * 1e9);
        EXPECT_DOUBLE_EQ(stored(c.key).toDouble(), c.value) << c.box;
    }
}

TEST_F(UPbSettingsTest, TemplateCropsReachEveryFitRecordAndTheIndexChannelIsTyped)
{
    auto w = page(true);
    auto* start = child<QLineEdit>(w.get(), "FitStartCrop");
    ASSERT_TRUE(start);
    // Typed keys are added to the text already there, so the field is emptied first. Each key is
    // an edit of its own, and the last one leaves 2.5.
    start->clear();
    QTest::keyClicks(start, "2.5");
    EXPECT_DOUBLE_EQ(stored("FitStartCrop").toDouble(), 2.5);
    for (const FitRecord& r : scheme->fitRecords) EXPECT_DOUBLE_EQ(r.startTrim, 2.5);
    auto* end = child<QLineEdit>(w.get(), "FitEndCrop");
    // Unlike typing, setText() emits textChanged but not textEdited, so this also covers text set
    // from code.
    end->setText("3");
    for (const FitRecord& r : scheme->fitRecords)
        EXPECT_EQ(r.endTrim, 3.0);
    // A text the declaration refuses is kept as typed, so that the template names it; the records keep
    // their crops and the field says why.
    end->setText("abc");
    EXPECT_EQ(stored("FitEndCrop").toString(), "abc");
    for (const FitRecord& r : scheme->fitRecords)
        EXPECT_EQ(r.endTrim, 3.0);
    EXPECT_TRUE(end->toolTip().contains("\"FitEndCrop\" is \"abc\", which is no number"))
        << end->toolTip().toStdString();
    // Only the end crop is refused; the 2.5 typed for the start stands.
    EXPECT_EQ(scheme->settingRefusals().size(), 1);

    auto* index = child<QComboBox>(w.get(), "indexChannelComboBox");
    ASSERT_TRUE(index->isEditable());
    // The name is in no list and no such channel is loaded: a template may name a channel that
    // only later data will bring.
    index->lineEdit()->setText("U235_later");
    EXPECT_EQ(stored("IndexChannel").toString(), "U235_later");
}

TEST_F(UPbSettingsTest, SavedFitsReturnWithThePageAndStartOverEndsTheRun)
{
    FitRecord saved;
    saved.fitFunction = UPbGeochronology::Linear;
    saved.startTrim = 3;
    saved.param2 = 7;
    // A fit is saved as a map under its ratio's name. It has to be there before the page is built,
    // since building the page loads it into the scheme's record.
    scheme->setSetting("Pb207_U235", saved.toMap());
    // Taken before the page exists, to show that a ratio without a saved fit keeps its record
    // unchanged.
    const QVariantMap untouched = scheme->fitRecords[UPbGeochronology::Pb206_U238].toMap();
    auto w = page();
    EXPECT_EQ(scheme->fitRecords[UPbGeochronology::Pb207_U235].toMap(), saved.toMap());
    EXPECT_EQ(scheme->fitRecords[UPbGeochronology::Pb206_U238].toMap(), untouched);

    auto* page1 = qobject_cast<UPbSettingsWidget*>(w.get());
    ASSERT_TRUE(page1);
    // A run that ended stage 1 waits for the review; "Start over" ends it once.
    emit scheme->stage1Complete();
    // Lets any queued reaction to the signal run before the stack is checked.
    ostreltest::processEvents();
    EXPECT_EQ(page1->stack()->currentIndex(), 1);
    // The spy starts after stage 1, so it counts only what startOver() causes.
    QSignalSpy finished(scheme.get(), &DataReductionScheme::finished);
    page1->startOver();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(page1->stack()->currentIndex(), 0);
    EXPECT_TRUE(child<QWidget>(w.get(), "backButton")->isHidden());
    // Back on the start page no run is waiting, so a second call must not emit finished again: the
    // count stays at 1.
    page1->startOver();
    EXPECT_EQ(finished.count(), 1);
}
