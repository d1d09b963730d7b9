// The settings panel of the Hf isotope scheme and its template step: what a new panel shows, what
// each control writes, the offset a run reports, and the settings a template stores and reads back.

#include "testenv.h"
#include "../hffixture.h"

#include "processingtemplate.h"
#include "actions/ptactions.h"
#include "ptaction.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QSpinBox>
#include <QWidget>

#include <memory>

using namespace hftest;

namespace {

const QString kName = QStringLiteral("Hf Isotopes");

class HfPanelTest : public tracetest::SchemeTest
{
protected:
    void TearDown() override
    {
        panel.reset();
        SchemeTest::TearDown();
    }
    template <typename T>
    T* child(const char* name) const
    {
        T* w = panel->findChild<T*>(QLatin1String(name));
        EXPECT_TRUE(w) << name;
        return w;
    }
    void screenshot(const QString& name)
    {
        const QString dir = ostreltest::screenshotDir();
        QDir().mkpath(dir);
        panel->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
    std::unique_ptr<QWidget> panel;
};

} // namespace

TEST_F(HfPanelTest, ANewPanelShowsTheDefaultsAndWritesNothing)
{
    Options o;
    o.blocks = standardBlocks(1);
    buildSession(o);
    addMaterials();
    DataReductionScheme* s = scheme(kName);
    const QVariantMap before = s->settings();
    panel.reset(s->settingsWidget());
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->parent(), nullptr);
    EXPECT_EQ(panel->objectName(), "HfIsotopesSettingsWidget");
    // Every setting is declared with its default: the panel reads them without changing any.
    EXPECT_EQ(s->settings(), before);
    EXPECT_EQ(child<QComboBox>("indexChannelComboBox")->currentText(), "TotalBeam");
    EXPECT_EQ(child<QComboBox>("maskChannelComboBox")->currentText(), "TotalBeam");
    EXPECT_EQ(child<QComboBox>("referenceMaterialComboBox")->currentText(), "Plešovice");
    EXPECT_EQ(child<QLineEdit>("hfLineEdit")->text(), "0.7325");
    EXPECT_EQ(child<QLineEdit>("Yb31LineEdit")->text(), "1.132685");
    EXPECT_EQ(child<QLineEdit>("Yb32LineEdit")->text(), "0.7426");
    EXPECT_EQ(child<QLineEdit>("Yb63LineEdit")->text(), "0.796218");
    EXPECT_EQ(child<QLineEdit>("ageLineEdit")->text(), "0");
    EXPECT_EQ(child<QComboBox>("optModeComboBox")->currentText(), "No");
    EXPECT_EQ(child<QSpinBox>("maxIterationsSpinBox")->value(), 100);
    // The spline the run uses when none is chosen: straight steps.
    EXPECT_EQ(child<QComboBox>("splineTypeComboBox")->currentText(), "StepLinear");
    // The lists offer the declared choices.
    QStringList modes;
    for (int i = 0; i < child<QComboBox>("optModeComboBox")->count(); ++i)
        modes << child<QComboBox>("optModeComboBox")->itemText(i);
    EXPECT_EQ(modes, (QStringList{"No", "Yes, group average", "Yes, group spline"}));
    QStringList methods;
    for (int i = 0; i < child<QComboBox>("maskMethodComboBox")->count(); ++i)
        methods << child<QComboBox>("maskMethodComboBox")->itemText(i);
    EXPECT_EQ(methods, DataReductionScheme::maskMethods());
    EXPECT_EQ(child<QComboBox>("splineTypeComboBox")->count(), 23);
    EXPECT_TRUE(child<QCheckBox>("propagateErrorCheckBox")->isChecked());
    EXPECT_TRUE(child<QLineEdit>("optimziationOffsetLineEdit")->isReadOnly());
    auto* groups = child<QListWidget>("optimizeGroupsList");
    QStringList names;
    for (int i = 0; i < groups->count(); ++i) names << groups->item(i)->text();
    EXPECT_EQ(names, (QStringList{"Plešovice", "Z_91500", "MudTank", "Opt_Low", "Opt_High"}));
    panel->resize(928, 787);
    screenshot("hf_panel");
}

TEST_F(HfPanelTest, EachControlWritesItsKey)
{
    Options o;
    o.blocks = standardBlocks(1);
    buildSession(o);
    addMaterials();
    DataReductionScheme* s = scheme(kName);
    s->restoreSettings([&] {
        QVariantMap m = s->settings();
        m.remove("Yb32");
        return m;
    }());
    panel.reset(s->settingsWidget());
    // A map without Yb32 gets the default as soon as the panel is made.
    EXPECT_EQ(s->settings().value("Yb32").toDouble(), 0.7426);
    QSignalSpy changed(s, &DataReductionScheme::settingsChanged);

    child<QGroupBox>("maskGroupBox")->setChecked(false);
    EXPECT_FALSE(s->settings().value("MaskResults").toBool());
    EXPECT_EQ(changed.count(), 0);

    // A text the declaration refuses is kept as typed, so that the run names it, and the field says why.
    child<QLineEdit>("ageLineEdit")->setText("abc");
    EXPECT_EQ(s->settings().value("Age").toString(), "abc");
    EXPECT_TRUE(
        child<QLineEdit>("ageLineEdit")->toolTip().contains("\"Age\" is \"abc\", which is no number"));
    EXPECT_EQ(s->settingRefusals().size(), 1);
    child<QLineEdit>("ageLineEdit")->setText("337.13");
    EXPECT_TRUE(child<QLineEdit>("ageLineEdit")->toolTip().isEmpty());
    EXPECT_EQ(s->settings().value("Age").toDouble(), 337.13);
    child<QLineEdit>("Yb63LineEdit")->setText("0.8");
    EXPECT_EQ(s->settings().value("Yb63").userType(), int(QMetaType::Double));
    EXPECT_EQ(s->settings().value("Yb63").toDouble(), 0.8);
    child<QSpinBox>("maxIterationsSpinBox")->setValue(7);
    EXPECT_EQ(s->settings().value("MaxIterations").toInt(), 7);
    auto* groups = child<QListWidget>("optimizeGroupsList");
    groups->item(3)->setSelected(true);
    groups->item(4)->setSelected(true);
    EXPECT_EQ(s->settings().value("OptimizationGroups").toStringList(), (QStringList{"Opt_Low", "Opt_High"}));
    groups->clearSelection();
    EXPECT_EQ(s->settings().value("OptimizationGroups").toStringList(), QStringList());
    auto* spline = child<QComboBox>("splineTypeComboBox");
    spline->setCurrentIndex(spline->findText("StepLinear"));
    emit spline->activated(spline->currentIndex());
    EXPECT_EQ(s->settings().value("YbSpline").toInt(), int(Interpolator::StepLinear));
    EXPECT_GE(changed.count(), 7);

    // A new input channel refills both channel boxes and keeps what they showed.
    auto extra = QSharedPointer<TimeSeriesData>::create("Zr91", TimeSeriesData::tsInput, channel("Hf177")->time(),
                                                        QSharedPointer<OstrelArray>::create(channel("Hf177")->data()->n_elem));
    Session().data()->registerTimeSeries(TimeSeriesData::tsInput, extra, true);
    emit Session().data()->dataChanged();
    auto* index = child<QComboBox>("indexChannelComboBox");
    EXPECT_GE(index->findText("Zr91"), 0);
    EXPECT_EQ(index->currentText(), "TotalBeam");
    EXPECT_EQ(s->settings().value("IndexChannel").toString(), "TotalBeam");
    EXPECT_GE(child<QComboBox>("maskChannelComboBox")->findText("Zr91"), 0);

    // A run reports its offset to the panel.
    s->setSetting("PropErrors", false);
    s->setSetting("Age", 0);
    s->setSetting("MaskResults", true);
    s->setSetting("Yb63", 0.796218);
    runScheme(s);
    EXPECT_EQ(child<QLineEdit>("optimziationOffsetLineEdit")->text(), "0");
}

TEST_F(HfPanelTest, TheTemplatePanelTakesTypedNamesAndTheStepKeepsTheSettings)
{
    Options o;
    o.blocks = standardBlocks(1);
    buildSession(o);
    addMaterials();
    DataReductionScheme* s = scheme(kName);
    panel.reset(s->PTsettingsWidget());
    EXPECT_TRUE(child<QComboBox>("indexChannelComboBox")->isEditable());
    EXPECT_TRUE(child<QComboBox>("maskChannelComboBox")->isEditable());
    EXPECT_EQ(child<QComboBox>("indexChannelComboBox")->currentText(), "TotalBeam");
    EXPECT_EQ(child<QListWidget>("optimizeGroupsList")->contextMenuPolicy(), Qt::CustomContextMenu);
    screenshot("hf_template_panel");

    // The step stores the whole map, lists and spline type included, and a step read back from it
    // runs with the same settings.
    QSharedPointer<PTAction> step = ProcessingTemplate::createAction(PTAction::RunDRS, "hf");
    step->setSetting("DRSString", kName);
    QVariantMap settings = s->settings();
    settings.insert("OptimizationGroups", QStringList{"Opt_Low", "Opt_High"});
    settings.insert("YbSpline", int(Interpolator::StepLinear));
    settings.insert("Yb63Optimization", "Yes, group average");
    settings.insert("PropErrors", false);
    step->setSetting("DRS settings", settings);
    QJsonObject json;
    step->write(json);
    QSharedPointer<PTAction> back = ProcessingTemplate::createAction(PTAction::RunDRS, "hf");
    back->read(json);
    back->execute();
    EXPECT_EQ(back->status(), PTAction::Done) << back->statusMessage().toStdString();
    auto* drs = static_cast<PTDRSAction*>(back.data())->drs();
    ASSERT_TRUE(drs);
    const QVariantMap read = drs->settings();
    EXPECT_EQ(read.value("OptimizationGroups").toStringList(), (QStringList{"Opt_Low", "Opt_High"}));
    EXPECT_EQ(read.value("YbSpline").toInt(), int(Interpolator::StepLinear));
    EXPECT_EQ(read.value("Yb63").toDouble(), 0.796218);
    EXPECT_TRUE(hasChannel("Yb63 Optimization"));

    // A failing run is a failed step.
    QVariantMap bad = settings;
    bad.insert("Yb63", "abc");
    back->setSetting("DRS settings", bad);
    back->execute();
    EXPECT_EQ(back->status(), PTAction::Failed);
}
