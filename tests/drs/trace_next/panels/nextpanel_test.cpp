// The settings panel of the newer trace-element scheme on the scheme page: what building it writes
// (nothing), each control against its setting, the external-standards table and "Set Ref Mat... ",
// and the overlay of semi-quantification.

#include "paneltest.h"

#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>

using namespace tracetest;
using namespace paneltest;

namespace {

const QString kName = QStringLiteral("Trace Elements Next");

class NextPanelTest : public PanelTest
{
protected:
    DataReductionScheme* build(const QVariantMap& settings = QVariantMap())
    {
        DataReductionScheme* s = scheme(kName);
        if (!settings.isEmpty()) s->restoreSettings(settings);
        panel.reset(s->settingsWidget());
        panel->resize(1200, 700);
        return s;
    }
};

} // namespace

TEST_F(NextPanelTest, BuildingWritesNoSettingAndShowsTheStoredValues)
{
    buildHandSession();
    struct Case {
        const char* name;
        QVariantMap settings;
        bool mask;
        bool fullQuant;
        double trim;
        int method;
        QString cutoff;
    };
    const Case cases[] = {
        {"defaults", {}, false, true, 0.0, 0, QStringLiteral("1000")},
        {"cutoff mask", {{"MaskResults", true}, {"MaskMethod", "Cutoff"}, {"MaskCutoff", 2500.0}, {"MaskTrim", 1.5},
                         {"Full-Quant", false}}, true, false, 1.5, 1, QStringLiteral("2500")},
        // Values the scheme cannot take show what it does without them, its defaults; a word of yes
        // is a yes.
        {"values it cannot take", {{"MaskTrim", "abc"}, {"Full-Quant", "yes"}, {"MaskResults", "abc"}, {"MaskCutoff", "x"}},
         false, true, 0.0, 0, QStringLiteral("1000")},
        // A method is one of its words, as written; keys left out read as their defaults.
        {"a method in other letters", {{"MaskMethod", "LASER LOG"}}, false, true, 0.0, 0, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataReductionScheme* s = scheme(kName);
        if (!c.settings.isEmpty()) s->restoreSettings(c.settings);
        const QVariantMap before = s->settings();
        QSignalSpy changed(s, &DataReductionScheme::settingsChanged);
        panel.reset(s->settingsWidget());
        ASSERT_TRUE(panel);
        EXPECT_EQ(panel->parent(), nullptr);
        EXPECT_EQ(s->settings(), before);
        EXPECT_EQ(changed.count(), 0);
        EXPECT_EQ(child<QGroupBox>("maskGroupBox")->isChecked(), c.mask);
        EXPECT_EQ(child<QWidget>("maskChannel")->isEnabled(), c.mask);
        EXPECT_EQ(child<QGroupBox>("ISGroupBox")->isChecked(), c.fullQuant);
        EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>("maskTrim")->value(), c.trim);
        EXPECT_EQ(child<QComboBox>("maskMethodComboBox")->currentIndex(), c.method);
        // The methods offered are the setting's declared words.
        auto* method = child<QComboBox>("maskMethodComboBox");
        QStringList offered;
        for (int i = 0; i < method->count(); ++i) offered << method->itemData(i).toString();
        EXPECT_EQ(offered, s->settingDeclarations().find("MaskMethod")->choices());
        if (c.settings.isEmpty() || c.settings.contains("MaskCutoff")) {
            EXPECT_EQ(child<QLineEdit>("maskCutoff")->text(), c.cutoff);
        }
        // Hidden unless the method is the cutoff.
        EXPECT_EQ(child<QWidget>("maskChannel")->isVisibleTo(panel.get()), c.method == 1);
        EXPECT_EQ(child<QWidget>("maskCutoffLabel")->isVisibleTo(panel.get()), c.method == 1);
        panel.reset();
    }
}

TEST_F(NextPanelTest, EachControlWritesItsSettingAndTellsThePage)
{
    buildHandSession();
    // The defaults: laser-log mask off, full quantification with ratios.
    DataReductionScheme* s = build();
    QSignalSpy changed(s, &DataReductionScheme::settingsChanged);

    struct Case {
        const char* name;
        std::function<void()> act;
        const char* key;
        QVariant expected;
    };
    const Case cases[] = {
        {"mask on", [this] { child<QGroupBox>("maskGroupBox")->setChecked(true); }, "MaskResults", true},
        {"cutoff method", [this] { child<QComboBox>("maskMethodComboBox")->setCurrentIndex(1); }, "MaskMethod",
         QStringLiteral("Cutoff")},
        {"mask channel", [this] { child<QComboBox>("maskChannel")->setCurrentText("Sr88"); }, "MaskChannel",
         QStringLiteral("Sr88")},
        {"cutoff in exponent form", [this] { child<QLineEdit>("maskCutoff")->setText("2.5e4"); }, "MaskCutoff", 25000.0},
        {"cutoff cleared", [this] { child<QLineEdit>("maskCutoff")->clear(); }, "MaskCutoff", 0.0},
        {"cutoff not a number", [this] { child<QLineEdit>("maskCutoff")->setText("abc"); }, "MaskCutoff", 0.0},
        {"trim", [this] { child<QDoubleSpinBox>("maskTrim")->setValue(1.5); }, "MaskTrim", 1.5},
        {"index channel", [this] { child<QComboBox>("indexChannel")->setCurrentText("Sr88"); }, "IndexChannel",
         QStringLiteral("Sr88")},
        {"ratios off", [this] { child<QCheckBox>("useRatiosCheckBox")->setChecked(false); }, "UseRatios", false},
        {"preserve on", [this] { child<QCheckBox>("preserveCheckBox")->setChecked(true); }, "Preserve", true},
        {"semi-quantification", [this] { child<QGroupBox>("ISGroupBox")->setChecked(false); }, "Full-Quant", false},
        {"mask off", [this] { child<QGroupBox>("maskGroupBox")->setChecked(false); }, "MaskResults", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = changed.count();
        c.act();
        EXPECT_EQ(s->settings().value(c.key), c.expected);
        EXPECT_EQ(s->settings().value(c.key).userType(), c.expected.userType());
        EXPECT_GT(changed.count(), before);
    }
    // Off again, the mask controls are disabled; the overlay stands while semi-quantification is on.
    EXPECT_FALSE(child<QWidget>("maskMethodComboBox")->isEnabled());
    EXPECT_TRUE(child<QWidget>("maskChannel")->isVisibleTo(panel.get()));
    auto* overlay = child<QToolButton>("semiQuantOverlay");
    EXPECT_TRUE(overlay->isVisibleTo(panel.get()));
    EXPECT_EQ(overlay->text(), QStringLiteral("Semi-quantitative"));
    panel->show();
    ostreltest::processEvents();
    // Centred over the internal-standards table.
    const QRect tableRect = table("internalTable")->rect();
    EXPECT_NEAR(overlay->geometry().center().x(), tableRect.center().x(), 2);
    EXPECT_NEAR(overlay->geometry().center().y(), tableRect.center().y(), 2);
    screenshot(panel.get(), QStringLiteral("trace_next_panel_semiquant"));

    child<QGroupBox>("ISGroupBox")->setChecked(true);
    EXPECT_FALSE(overlay->isVisibleTo(panel.get()));
    EXPECT_TRUE(s->settings().value("Full-Quant").toBool());
}

TEST_F(NextPanelTest, ExternalStandardsFollowTheFilterOrTheSelectedRows)
{
    buildHandSession();
    addMaterial(QStringLiteral("RM_B"), {{"Ca", 5.0, 0.1, Result::wtpc}});
    build();
    panel->show();
    QAbstractItemModel* model = sourceOf("externalTable");
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Channel"));
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Reference Material"));
    EXPECT_FALSE(model->headerData(2, Qt::Horizontal).isValid());
    EXPECT_FALSE(model->headerData(0, Qt::Vertical).isValid());
    // TotalBeam never had an external standard: an empty cell.
    EXPECT_FALSE(model->index(2, 1).data().isValid());
    EXPECT_FALSE(model->index(0, 1).data(Qt::EditRole).isValid());
    EXPECT_TRUE(model->flags(model->index(0, 1)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model->flags(model->index(0, 0)) & Qt::ItemIsEditable);

    // The materials menu lists the names sorted.
    const QList<QAction*> names = child<QMenu>("referenceMaterialsMenu")->actions();
    ASSERT_GE(names.size(), 2);
    EXPECT_EQ(child<QToolButton>("setExternalButton")->text(), QStringLiteral("Set Ref Mat... "));

    // Filter "Ca" with no row selected: the channels whose name holds Ca, and no other.
    child<QLineEdit>("filterES")->setText(QStringLiteral("Ca"));
    EXPECT_EQ(proxyOf("externalTable")->rowCount(), 1);
    menuAction("referenceMaterialsMenu", QStringLiteral("RM_B"))->trigger();
    EXPECT_EQ(channel("Ca43")->property("External standard").toString(), QStringLiteral("RM_B"));
    EXPECT_EQ(channel("Sr88")->property("External standard").toString(), QStringLiteral("RM_A"));
    EXPECT_FALSE(channel("TotalBeam")->property("External standard").isValid());
    // A lower-case filter matches nothing (case-sensitive).
    child<QLineEdit>("filterES")->setText(QStringLiteral("ca"));
    EXPECT_EQ(proxyOf("externalTable")->rowCount(), 0);

    // With a row selected only that row.
    child<QLineEdit>("filterES")->clear();
    selectRows("externalTable", {1});
    menuAction("referenceMaterialsMenu", QStringLiteral("RM_B"))->trigger();
    EXPECT_EQ(channel("Sr88")->property("External standard").toString(), QStringLiteral("RM_B"));
    EXPECT_FALSE(channel("TotalBeam")->property("External standard").isValid());

    // The same value through the display role is no change; through the edit role it always writes.
    QSignalSpy changes(model, &QAbstractItemModel::dataChanged);
    EXPECT_FALSE(model->setData(model->index(1, 1), QStringLiteral("RM_B"), Qt::DisplayRole));
    EXPECT_TRUE(model->setData(model->index(1, 1), QStringLiteral("RM_B"), Qt::EditRole));
    EXPECT_FALSE(model->setData(model->index(1, 0), QStringLiteral("Renamed"), Qt::EditRole));
    EXPECT_EQ(channel("Sr88")->name(), QStringLiteral("Sr88"));
    EXPECT_EQ(changes.count(), 1);
    screenshot(panel.get(), QStringLiteral("trace_next_panel"));
}

TEST_F(NextPanelTest, ExternalStandardsFollowAnImportAndRefuseStaleRows)
{
    buildHandSession();
    build();
    QAbstractItemModel* model = sourceOf("externalTable");
    const QModelIndex last = model->index(2, 1);
    ASSERT_TRUE(last.isValid());
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);

    addInput(QStringLiteral("Mg24"), fixtureTime(), countsOf({1, 1, 2, 3}), "Mg", "24");
    emit Session().data()->dataChanged();
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(model->rowCount(), 4);
    QStringList shown;
    for (int r = 0; r < model->rowCount(); ++r) shown << model->index(r, 0).data().toString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Mg24")));

    // An index kept from before channels went away answers nothing and takes no edit.
    Session().data()->removeTimeSeries(channel("Mg24"));
    Session().data()->removeTimeSeries(channel("Sr88"));
    const QModelIndex stale = model->index(0, 1).sibling(3, 1);
    EXPECT_FALSE(model->data(stale).isValid());
    EXPECT_FALSE(model->setData(stale, QStringLiteral("RM_A"), Qt::EditRole));
}

// A channel's standard that a run took from "DefaultRefMat" follows the default a later run has;
// chosen in the table, even as the same material, it is the channel's own and stays.
TEST_F(NextPanelTest, AStandardARunTookFromTheDefaultIsTheChannelsOwnOnceChosenInTheTable)
{
    for (const bool chosen : {false, true}) {
        SCOPED_TRACE(chosen ? "chosen in the table" : "left as the run gave it");
        SetUp();
        buildHandSession();
        addMaterial(QStringLiteral("RM_B"), {{"Ca", 10.0, 0.1, Result::wtpc}, {"Sr", 200.0, 4.0, Result::ppm}});
        channel("Sr88")->setProperty("External standard", QVariant());
        DataReductionScheme* s = build({{"IndexChannel", "Ca43"}, {"DefaultRefMat", "RM_A"}});
        runScheme(s);
        EXPECT_EQ(channel("Sr88")->property("External standard").toString(), QStringLiteral("RM_A"));
        QAbstractItemModel* model = sourceOf("externalTable");
        ASSERT_EQ(model->index(1, 0).data().toString(), QStringLiteral("Sr88"));
        if (chosen) {
            // The same material is a change of a standard the run gave; chosen once, it is none.
            EXPECT_TRUE(model->setData(model->index(1, 1), QStringLiteral("RM_A"), Qt::DisplayRole));
            EXPECT_FALSE(model->setData(model->index(1, 1), QStringLiteral("RM_A"), Qt::DisplayRole));
        }
        s->setSetting("DefaultRefMat", "RM_B");
        runScheme(s);
        EXPECT_EQ(channel("Sr88")->property("External standard").toString(), chosen ? QStringLiteral("RM_A") : QStringLiteral("RM_B"));
    }
}
