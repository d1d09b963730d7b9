// The template panel of the newer trace-element scheme: mode, default reference material, the
// exceptions table and its model, the channel lists that follow the session, and no word to the page.

#include "paneltest.h"

#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QTextEdit>

using namespace tracetest;
using namespace paneltest;

namespace {

const QString kName = QStringLiteral("Trace Elements Next");

// Fixture for the template panel. Tests that go through build() get a panel, a scheme and a spy
// that listens from before the panel exists, so a signal sent while the panel is being built is
// counted too. The base class owns the panel and deletes it in TearDown.
class TemplatePanelTest : public PanelTest
{
protected:
    // Extra settings go in through setSetting before the spy is attached, so their own signals are
    // not counted in `changed`. The order of spy, then panel, must stay for the count to cover the
    // building.
    DataReductionScheme* build(const QVariantMap& extra = QVariantMap())
    {
        DataReductionScheme* s = scheme(kName);
        for (auto it = extra.constBegin(); it != extra.constEnd(); ++it) s->setSetting(it.key(), it.value());
        changed = std::make_unique<QSignalSpy>(s, &DataReductionScheme::settingsChanged);
        panel.reset(s->PTsettingsWidget());
        panel->resize(900, 600);
        return s;
    }
    // The view's own model is used, without a proxy between, so a row number in the view is the
    // same row in the model.
    QAbstractItemModel* exceptions() const { return table("rmExceptionsTableView")->model(); }

    std::unique_ptr<QSignalSpy> changed;
};

} // namespace

TEST_F(TemplatePanelTest, OpeningChangesNoSettingAndNoChannel)
{
    buildHandSession();
    // A material other than the default set below: if opening the panel pushed the default to the
    // channels, this value would turn into RM_A and the check further down would fail.
    channel("Ca43")->setProperty("External standard", QStringLiteral("Elsewhere"));
    DataReductionScheme* s = scheme(kName);
    s->setSetting("DefaultRefMat", QStringLiteral("RM_A"));
    s->setSetting("Full-Quant", false);
    s->setSetting("exceptions", QVariantMap{{"Sr88", "RM_A"}});
    const QVariantMap before = s->settings();
    // Attached after the three setSetting calls, so the expected count of 0 speaks only of
    // building the panel.
    QSignalSpy spy(s, &DataReductionScheme::settingsChanged);
    panel.reset(s->PTsettingsWidget());
    EXPECT_EQ(panel->parent(), nullptr);
    EXPECT_EQ(s->settings(), before);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(channel("Ca43")->property("External standard").toString(), QStringLiteral("Elsewhere"));
    EXPECT_TRUE(child<QRadioButton>("semiQuantRadioButton")->isChecked());
    EXPECT_FALSE(child<QRadioButton>("ISradioButton")->isChecked());
    EXPECT_EQ(child<QComboBox>("defaultRMComboBox")->currentText(), QStringLiteral("RM_A"));
    EXPECT_TRUE(child<QComboBox>("defaultRMComboBox")->isEditable());
    EXPECT_TRUE(child<QComboBox>("indexChannelComboBox")->isEditable());
    // The match is on the markup that toHtml writes, not on the source text of the note, so it
    // depends on how Qt writes out a bold word.
    EXPECT_TRUE(child<QTextEdit>("ISnote")->toHtml().contains(QStringLiteral("font-weight:600;\">before</span>")));
    EXPECT_EQ(exceptions()->rowCount(), 1);
}

TEST_F(TemplatePanelTest, ControlsWriteTheMapOnlyAndTheDefaultMaterialReachesTheChannels)
{
    buildHandSession();
    addMaterial(QStringLiteral("RM_B"), {{"Ca", 5.0, 0.1, Result::wtpc}});
    // Starting from semi-quantification makes the first click, on the internal standards button, a
    // real change of state.
    DataReductionScheme* s = build({{"Full-Quant", false}});
    // Taken after build(), so whatever setting Full-Quant did to the session's copy is already in
    // it and only the controls below can make a difference.
    const QVariantMap sessionCopy = Session().drsSettings(kName);

    struct Case {
        const char* name;
        std::function<void()> act;
        const char* key;
        QVariant expected;
    };
    // The cases run in order on one panel and build on each other. The cutoff is 25000 before it
    // is cleared to 0, and the trim goes from 2.5 to -2.5, which the spin box clamps to its
    // minimum, so the stored 2.5 has to be overwritten with 0.
    const Case cases[] = {
        {"internal standards", [this] { child<QRadioButton>("ISradioButton")->click(); }, "Full-Quant", true},
        {"semi-quantification", [this] { child<QRadioButton>("semiQuantRadioButton")->click(); }, "Full-Quant", false},
        {"default material", [this] { child<QComboBox>("defaultRMComboBox")->setCurrentText("RM_B"); }, "DefaultRefMat",
         QStringLiteral("RM_B")},
        {"typed index channel", [this] { child<QComboBox>("indexChannelComboBox")->setCurrentText("Later42"); },
         "IndexChannel", QStringLiteral("Later42")},
        {"mask on", [this] { child<QGroupBox>("maskGroupBox")->setChecked(true); }, "MaskResults", true},
        {"mask channel", [this] { child<QComboBox>("maskChannel")->setCurrentText("Sr88"); }, "MaskChannel",
         QStringLiteral("Sr88")},
        {"cutoff", [this] { child<QLineEdit>("maskCutoff")->setText("2.5e4"); }, "MaskCutoff", 25000.0},
        {"cutoff cleared", [this] { child<QLineEdit>("maskCutoff")->clear(); }, "MaskCutoff", 0.0},
        {"trim", [this] { child<QDoubleSpinBox>("maskTrim")->setValue(2.5); }, "MaskTrim", 2.5},
        // No trim is below 0 s: the box offers the declared range.
        {"trim below its range", [this] { child<QDoubleSpinBox>("maskTrim")->setValue(-2.5); }, "MaskTrim", 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        EXPECT_EQ(s->settings().value(c.key), c.expected);
    }
    // The second case went back to semi-quantification and no later one undoes it. In the same way
    // the mask group, once checked, stays on, which is why the trim box is enabled.
    EXPECT_FALSE(child<QRadioButton>("ISradioButton")->isChecked());
    EXPECT_TRUE(child<QWidget>("maskTrim")->isEnabled());
    // The panel never tells the page, and the session's copy stays as it was.
    EXPECT_EQ(changed->count(), 0);
    EXPECT_EQ(Session().drsSettings(kName), sessionCopy);
    // Every input channel loaded now takes the default material; later ones are not touched.
    for (const char* name : {"Ca43", "Sr88", "TotalBeam"})
        EXPECT_EQ(channel(name)->property("External standard").toString(), QStringLiteral("RM_B")) << name;
    addInput(QStringLiteral("Mg24"), fixtureTime(), countsOf({1, 1, 2, 3}), "Mg", "24");
    EXPECT_FALSE(channel("Mg24")->property("External standard").isValid());
}

TEST_F(TemplatePanelTest, ChannelListsFollowTheSessionAndKeepTheirText)
{
    buildHandSession();
    DataReductionScheme* s = build();
    auto* index = child<QComboBox>("indexChannelComboBox");
    auto* mask = child<QComboBox>("maskChannel");
    // One text that is in the list and one that is not: refilling a combo box can lose either, the
    // first by a shifted index, the second because no item matches it.
    index->setCurrentText(QStringLiteral("Sr88"));
    mask->setCurrentText(QStringLiteral("Typed99"));
    addInput(QStringLiteral("Mg24"), fixtureTime(), countsOf({1, 1, 2, 3}), "Mg", "24");
    // The signal is sent by hand, and the lists are read straight after it without running the
    // event loop, so the panel has to refill them within the emit.
    emit Session().data()->dataChanged();
    EXPECT_GE(index->findText(QStringLiteral("Mg24")), 0);
    EXPECT_GE(mask->findText(QStringLiteral("Mg24")), 0);
    EXPECT_EQ(index->currentText(), QStringLiteral("Sr88"));
    EXPECT_EQ(mask->currentText(), QStringLiteral("Typed99"));
    // Clearing and refilling a combo box changes its text for a moment. These two checks show that
    // no such passing text ends up in the settings.
    EXPECT_EQ(s->settings().value("IndexChannel").toString(), QStringLiteral("Sr88"));
    EXPECT_EQ(s->settings().value("MaskChannel").toString(), QStringLiteral("Typed99"));
    // After the panel is gone the session's changes reach nothing of it.
    panel.reset();
    emit Session().data()->dataChanged();
}

TEST_F(TemplatePanelTest, ExceptionsAreAddedMergedAndRemoved)
{
    buildHandSession();
    // The exceptions are a QVariantMap, which is sorted by key, and the table shows its rows in
    // that order: Ca43, Sr88, Zn66.
    DataReductionScheme* s = build({{"exceptions", QVariantMap{{"Ca43", "RM_A"}, {"Sr88", "RM_A"}, {"Zn66", "RM_A"}}}});
    panel->show();
    QAbstractItemModel* m = exceptions();
    ASSERT_EQ(m->rowCount(), 3);
    EXPECT_EQ(m->columnCount(), 3);
    EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Channel Name"));
    EXPECT_EQ(m->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Ref Mat"));
    EXPECT_FALSE(m->headerData(2, Qt::Horizontal).isValid());
    for (int r = 0; r < 3; ++r) {
        EXPECT_FALSE(m->index(r, 2).data(Qt::DecorationRole).value<QIcon>().isNull());
        EXPECT_FALSE(m->index(r, 2).data().isValid());
    }
    EXPECT_FALSE(m->flags(m->index(0, 2)) & Qt::ItemIsEditable);
    EXPECT_TRUE(m->flags(m->index(0, 0)) & Qt::ItemIsEditable);

    // Add twice: one new row, listed above the names that begin with a letter.
    auto* add = child<QToolButton>("addRMExceptionButton");
    // Both clicks use the same placeholder as key, and a map holds a key once, so three rows
    // become four and not five. The character < sorts before the letters, which puts the new row
    // at 0.
    add->click();
    add->click();
    ASSERT_EQ(m->rowCount(), 4);
    EXPECT_EQ(m->index(0, 0).data().toString(), QStringLiteral("<channel name>"));
    const QStringList materials = Session().RMs()->referenceMaterialNames();
    EXPECT_EQ(m->index(0, 1).data().toString(), materials.first());
    EXPECT_TRUE(s->settings().value("exceptions").toMap().contains("<channel name>"));
    screenshot(panel.get(), QStringLiteral("trace_next_template_panel"));

    // Naming the new row; then renaming Zn66 onto Sr88 merges the two, with the edited row's material.
    EXPECT_TRUE(m->setData(m->index(0, 0), QStringLiteral("Mg24"), Qt::EditRole));
    // Once named Mg24, the new row has moved from 0 to 1, so the order is Ca43, Mg24, Sr88, Zn66
    // and row 3 is Zn66. RM_Z marks its material, to tell it from the RM_A of Sr88 after the
    // merge.
    EXPECT_TRUE(m->setData(m->index(3, 1), QStringLiteral("RM_Z"), Qt::EditRole));
    // Created after the renaming above, so the one reset expected is that of the merge alone.
    QSignalSpy resets(m, &QAbstractItemModel::modelReset);
    const int zn = 3;
    ASSERT_EQ(m->index(zn, 0).data().toString(), QStringLiteral("Zn66"));
    EXPECT_TRUE(m->setData(m->index(zn, 0), QStringLiteral("Sr88"), Qt::EditRole));
    // A merge takes a row away, four to three, so a dataChanged for the edited cell would not be
    // enough for the view.
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(m->rowCount(), 3);
    QVariantMap map = s->settings().value("exceptions").toMap();
    EXPECT_EQ(map, (QVariantMap{{"Ca43", "RM_A"}, {"Mg24", materials.first()}, {"Sr88", "RM_Z"}}));
    // The same value again is no change.
    EXPECT_FALSE(m->setData(m->index(0, 1), QStringLiteral("RM_A"), Qt::EditRole));

    // A click on the delete column removes that row; a click elsewhere nothing.
    QTableView* view = table("rmExceptionsTableView");
    // The signal is sent by hand in place of a mouse click. Row 1 is Mg24 at this point, and
    // column 2 is the delete column.
    emit view->clicked(m->index(1, 0));
    EXPECT_EQ(m->rowCount(), 3);
    emit view->clicked(m->index(1, 2));
    EXPECT_EQ(s->settings().value("exceptions").toMap(), (QVariantMap{{"Ca43", "RM_A"}, {"Sr88", "RM_Z"}}));

    // Removing two rows from row 0 removes the entries shown at rows 0 and 1; past the end is refused.
    EXPECT_FALSE(m->removeRows(1, 2));
    // When the first entry goes, the second slides up to row 0. A removal that looked up each row
    // number in the shrinking map would miss it, so both must be gone here.
    EXPECT_TRUE(m->removeRows(0, 2));
    EXPECT_TRUE(s->settings().value("exceptions").toMap().isEmpty());
    EXPECT_FALSE(m->index(0, 0).data().isValid());
}

TEST_F(TemplatePanelTest, ANewExceptionWithoutMaterialsIsEmpty)
{
    // No material at all in the session: the new row names none.
    for (const QString& name : Session().RMs()->referenceMaterialNames()) Session().RMs()->removeReferenceMaterial(name);
    ASSERT_TRUE(Session().RMs()->referenceMaterialNames().isEmpty());
    DataReductionScheme* s = build();
    child<QToolButton>("addRMExceptionButton")->click();
    // The entry is still made, with an empty string as its material, so the user can fill in the
    // row later.
    EXPECT_EQ(s->settings().value("exceptions").toMap(), (QVariantMap{{"<channel name>", QString()}}));
}

TEST_F(TemplatePanelTest, ANewPanelTakesOverTheExceptions)
{
    buildHandSession();
    DataReductionScheme* s = scheme(kName);
    // Held by the test beside `panel`, so two panels of one scheme are alive at once. Being local,
    // this one is destroyed at the end of the test, before TearDown deletes the newer one.
    std::unique_ptr<QWidget> first(s->PTsettingsWidget());
    panel.reset(s->PTsettingsWidget());
    // Lets deletions and queued calls left by the replacement run before the old button is
    // clicked.
    ostreltest::processEvents();
    // The first panel's table lost its model with the replacement; its add button does nothing harmful.
    first->findChild<QToolButton*>(QStringLiteral("addRMExceptionButton"))->click();
    child<QToolButton>("addRMExceptionButton")->click();
    EXPECT_EQ(exceptions()->rowCount(), 1);
    EXPECT_EQ(s->settings().value("exceptions").toMap().size(), 1);
}
