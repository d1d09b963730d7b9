// The settings panel of the baseline-only scheme: what building writes (nothing), each control
// against its key and type, the channel boxes after an import, and the template panel's typed name.

#include "testenv.h"
#include "tracefixture.h"

#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QWidget>

#include <memory>

using namespace tracetest;

namespace {

const QString kName = QStringLiteral("Baseline Subtract");

class BaselinePanelTest : public SchemeTest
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
    std::unique_ptr<QWidget> panel;
};

} // namespace

TEST_F(BaselinePanelTest, BuildingWritesNothingAndEachControlWritesItsKey)
{
    buildHandSession();
    DataReductionScheme* s = scheme(kName);
    const QVariantMap before = s->settings();
    panel.reset(s->settingsWidget());
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->parent(), nullptr);
    EXPECT_EQ(panel->objectName(), QStringLiteral("BaselineSubtractSettingsWidget"));
    EXPECT_EQ(s->settings(), before);
    EXPECT_EQ(child<QComboBox>("indexChannelComboBox")->currentText(), QStringLiteral("TotalBeam"));
    EXPECT_TRUE(child<QGroupBox>("maskGroupBox")->isChecked());
    EXPECT_EQ(child<QComboBox>("maskMethodComboBox")->currentText(), QStringLiteral("Cutoff"));
    EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>("maskThresholdDoubleSpinBox")->value(), 1000.0);
    EXPECT_EQ(child<QDoubleSpinBox>("maskThresholdDoubleSpinBox")->decimals(), 6);
    EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>("maskThresholdDoubleSpinBox")->maximum(), 100000000.0);
    // No trim is below 0 s, as the setting declares; the methods offered are its declared words.
    EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>("maskTrimDoubleSpinBox")->minimum(), 0.0);
    auto* method = child<QComboBox>("maskMethodComboBox");
    QStringList offered;
    for (int i = 0; i < method->count(); ++i) offered << method->itemData(i).toString();
    EXPECT_EQ(offered, s->settingDeclarations().find("MaskMethod")->choices());
    EXPECT_FALSE(child<QComboBox>("indexChannelComboBox")->isEditable());

    struct Case {
        const char* name;
        std::function<void()> act;
        const char* key;
        QVariant expected;
    };
    const Case cases[] = {
        {"index channel", [this] { child<QComboBox>("indexChannelComboBox")->setCurrentText("Ca43"); }, "IndexChannel",
         QStringLiteral("Ca43")},
        {"mask channel", [this] { child<QComboBox>("maskChannelComboBox")->setCurrentText("Sr88"); }, "MaskChannel",
         QStringLiteral("Sr88")},
        {"laser-log mask", [this] { child<QComboBox>("maskMethodComboBox")->setCurrentText("Laser log"); },
         "MaskMethod", QStringLiteral("Laser log")},
        {"threshold", [this] { child<QDoubleSpinBox>("maskThresholdDoubleSpinBox")->setValue(2.5e4); }, "MaskCutoff",
         25000.0},
        // Beyond the range the box holds its maximum.
        {"threshold beyond the range", [this] { child<QDoubleSpinBox>("maskThresholdDoubleSpinBox")->setValue(1e12); },
         "MaskCutoff", 100000000.0},
        {"trim becomes a double", [this] { child<QDoubleSpinBox>("maskTrimDoubleSpinBox")->setValue(2.0); }, "MaskTrim",
         2.0},
        {"mask off", [this] { child<QGroupBox>("maskGroupBox")->setChecked(false); }, "MaskResults", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        EXPECT_EQ(s->settings().value(c.key), c.expected);
        EXPECT_EQ(s->settings().value(c.key).userType(), c.expected.userType());
    }
    EXPECT_FALSE(child<QWidget>("maskChannelComboBox")->isEnabled());
    // The session's copy is not touched by the panel.
    EXPECT_TRUE(Session().drsSettings(kName).isEmpty());
    panel->resize(928, 400);
    panel->show();
    ostreltest::processEvents();
    const QString dir = ostreltest::screenshotDir();
    QDir().mkpath(dir);
    panel->grab().save(dir + QStringLiteral("/baseline_panel.png"));
}

TEST_F(BaselinePanelTest, ChannelBoxesAreRefilledAfterAnImport)
{
    buildHandSession();
    DataReductionScheme* s = scheme(kName);
    panel.reset(s->settingsWidget());
    auto* index = child<QComboBox>("indexChannelComboBox");
    auto* mask = child<QComboBox>("maskChannelComboBox");
    index->setCurrentText(QStringLiteral("Sr88"));
    mask->setCurrentText(QStringLiteral("Ca43"));

    addInput(QStringLiteral("Mg24"), fixtureTime(), countsOf({1, 1, 2, 3}), "Mg", "24");
    emit Session().data()->dataChanged();
    EXPECT_GE(index->findText(QStringLiteral("Mg24")), 0);
    EXPECT_EQ(index->currentText(), QStringLiteral("Sr88"));
    EXPECT_EQ(mask->currentText(), QStringLiteral("Ca43"));
    EXPECT_EQ(s->settings().value("IndexChannel").toString(), QStringLiteral("Sr88"));

    // The chosen channel gone: the first channel, and the setting takes its name.
    Session().data()->removeTimeSeries(channel("Sr88"));
    emit Session().data()->dataChanged();
    EXPECT_EQ(index->currentIndex(), 0);
    EXPECT_EQ(s->settings().value("IndexChannel").toString(), index->itemText(0));
    EXPECT_EQ(mask->currentText(), QStringLiteral("Ca43"));
}

// A refill of the lists (the session's data changed, as every run changes it) stores nothing the
// lists pass through: a mask channel of none, which the list does not offer, stays none, and an index
// channel stays as chosen.
TEST_F(BaselinePanelTest, ARefillOfTheChannelListsLeavesTheSettingsAsHeld)
{
    buildHandSession();
    DataReductionScheme* s = scheme(kName);
    s->setSetting("MaskChannel", QString());
    s->setSetting("IndexChannel", QStringLiteral("Sr88"));
    panel.reset(s->settingsWidget());
    const QVariantMap before = s->settings();
    QStringList stored;
    QObject::connect(child<QComboBox>("maskChannelComboBox"), &QComboBox::currentTextChanged,
                     [&stored](const QString& text) { stored << text; });
    emit Session().data()->dataChanged();
    EXPECT_EQ(s->settings(), before);
    EXPECT_EQ(s->settings().value("MaskChannel").toString(), QString());
    EXPECT_TRUE(stored.isEmpty()) << stored.join(", ").toStdString();
}

TEST_F(BaselinePanelTest, TemplatePanelTakesATypedIndexChannel)
{
    buildHandSession();
    DataReductionScheme* s = scheme(kName);
    s->setSetting("IndexChannel", QStringLiteral("NotYet"));
    const QVariantMap before = s->settings();
    panel.reset(s->PTsettingsWidget());
    EXPECT_EQ(s->settings(), before);
    auto* index = child<QComboBox>("indexChannelComboBox");
    EXPECT_TRUE(index->isEditable());
    EXPECT_FALSE(child<QComboBox>("maskChannelComboBox")->isEditable());
    index->setEditText(QStringLiteral("U238"));
    EXPECT_EQ(s->settings().value("IndexChannel").toString(), QStringLiteral("U238"));
    // A typed name survives a refill of the list.
    emit Session().data()->dataChanged();
    EXPECT_EQ(index->currentText(), QStringLiteral("U238"));
}
