// A scheme's settings map: the session's copy, the JSON form, the stored defaults, the debug listing
// and the settings carried in channel and selection properties.

#include "schemefixture.h"

#include <QJsonDocument>
#include <QSignalSpy>

using namespace schemetest;

namespace {

// Follows a scheme's settings through the places that hold them: the scheme's own map, the session
// store under the scheme's name, JSON, the defaults kept in QSettings, and the properties of
// channels and selections. Each test starts with empty settings, a new session and an empty log,
// and uses a BareScheme, as no run is needed. The later tests collect object properties into a
// nested map and write such a map back, with the most common values serving as defaults.
class SchemeSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QSettings().clear();
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
        OvLog().clear();
    }
};

// The channel is registered by addInput before its properties are set, so a scheme finds it by
// whatever properties it has when the settings are collected, not when it was added.
QSharedPointer<TimeSeriesData> inputWithProperties(const QString& name, const QVariantMap& properties)
{
    auto channel = addInput(name, times(), OstrelArray(kPoints, arma::fill::ones));
    for (auto it = properties.constBegin(); it != properties.constEnd(); ++it)
        channel->setProperty(it.key().toLatin1().constData(), it.value());
    return channel;
}

} // namespace

TEST_F(SchemeSettingsTest, OnlySetSettingReachesTheSessionStore)
{
    BareScheme scheme;
    QSignalSpy changed(&scheme, &DataReductionScheme::settingsChanged);

    scheme.setSetting("IndexChannel", "Ca43");
    scheme.setSetting("MaskResults", true);
    // setSetting writes to the scheme and to the session store at once; the defaults and the
    // restored map below change the scheme alone, so the store still holds these two entries at
    // the end.
    EXPECT_EQ(Session().drsSettings("Bare"), (QVariantMap{{"IndexChannel", "Ca43"}, {"MaskResults", true}}));
    EXPECT_EQ(Session().drsSettingsMap().value("Bare").toMap(), Session().drsSettings("Bare"));

    scheme.setDefaultSetting("IndexChannel", "Mg24"); // kept: already set
    scheme.setDefaultSetting("MaskCutoff", 100.0);    // added
    EXPECT_EQ(scheme.settings(),
              (QVariantMap{{"IndexChannel", "Ca43"}, {"MaskResults", true}, {"MaskCutoff", 100.0}}));
    // A default given declares its setting (as a script's scheme declares its own): once the map is
    // replaced, a declared key it lacks reads as its default.
    scheme.restoreSettings({{"Only", 1}});
    // Mg24 had no effect while Ca43 was set, yet it was remembered as the default and shows once
    // the map is replaced. MaskResults was set without a default and is gone.
    EXPECT_EQ(scheme.settings(), (QVariantMap{{"Only", 1}, {"IndexChannel", "Mg24"}, {"MaskCutoff", 100.0}}));
    EXPECT_EQ(Session().drsSettings("Bare"), (QVariantMap{{"IndexChannel", "Ca43"}, {"MaskResults", true}}));
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(SchemeSettingsTest, TheDebugListingNamesEveryEntryInKeyOrder)
{
    BareScheme scheme("X");
    scheme.printSettingsToDebug();
    scheme.restoreSettings({{"b", "text"}, {"a", 2.5}, {"c", true}});
    scheme.printSettingsToDebug();
    // The first listing is the header alone, from the empty map. In the second, the entries given
    // as b, a, c come out as a, b, c, because a QVariantMap is sorted by key.
    EXPECT_EQ(logMessages(LogEntry::Debug), (QStringList{"X settings:\n", "X settings:\na: 2.5\nb: text\nc: true\n"}));
}

TEST_F(SchemeSettingsTest, JsonWriteAndReadGiveBackTheSettings)
{
    BareScheme scheme;
    scheme.restoreSettings({{"Text", "Ca43"}, {"Flag", true}, {"Count", 3}, {"Cutoff", 1.5e4}});
    QJsonObject json{{"Leftover", 1}};
    scheme.write(json);
    // write() replaces the content of the object it is given and does not add to it.
    EXPECT_FALSE(json.contains("Leftover"));

    BareScheme other;
    other.read(json);
    // Count goes in as the integer 3 and is compared with 3.0, since JSON has a single number
    // type.
    EXPECT_EQ(other.settings(), (QVariantMap{{"Text", "Ca43"}, {"Flag", true}, {"Count", 3.0}, {"Cutoff", 1.5e4}}));
}

TEST_F(SchemeSettingsTest, StoredDefaultsComeBackInANewInstance)
{
    BareScheme fresh;
    // With nothing stored under the scheme's name the call returns false, which lets a caller tell
    // this from stored defaults that were loaded.
    EXPECT_FALSE(fresh.restoreDefaultSettings());

    BareScheme scheme;
    scheme.restoreSettings({{"IndexChannel", "Ca43"}, {"MaskCutoff", 100.0}, {"Nested", QVariantMap{{"k", "v"}}}});
    scheme.saveSettingsAsDefault();
    EXPECT_EQ(QSettings().value("Bare/DefaultSettings").toMap(), scheme.settings());

    BareScheme later;
    later.restoreSettings({{"Other", 1}});
    EXPECT_TRUE(later.restoreDefaultSettings());
    // The stored map replaces the current one: Other, set just before, must not be left over.
    EXPECT_EQ(later.settings(), scheme.settings());
    // Neither saving nor restoring the defaults writes to the session store.
    EXPECT_TRUE(Session().drsSettings("Bare").isEmpty());
}

TEST_F(SchemeSettingsTest, ChannelDefaultsAreTheMostCommonValues)
{
    // Two of four channels with an element say "Linear"; one says "Quadratic", one says nothing.
    inputWithProperties("Ca43", {{"Element", "Ca"}, {"Model", "Linear"}, {"External standard", "G_NIST610"}});
    inputWithProperties("Mg24", {{"Element", "Mg"}, {"Model", "Linear"}, {"FitThroughZero", true}});
    inputWithProperties("Sr88", {{"Element", "Sr"}, {"Model", "Quadratic"}});
    inputWithProperties("Ba137", {{"Element", "Ba"}});
    // Left out for want of an Element. If it counted, Quadratic would draw level with Linear at
    // two each and the most common model would be undecided.
    inputWithProperties("NoElement", {{"Model", "Quadratic"}});
    BareScheme scheme;

    const QVariantMap extra = scheme.extraSettingsFromObjectProperties();

    const QVariantMap channels = extra.value("ChannelSettings").toMap();
    EXPECT_EQ(channels.keys(), (QStringList{"Ba137", "Ca43", "Mg24", "Sr88"}));
    // A channel with an element but no settings still gets an entry, an empty map, and it counts
    // as one without a value when the defaults are worked out.
    EXPECT_TRUE(channels.value("Ba137").toMap().isEmpty());
    // Properties that are not set are left out of the channel's map, and so is Element, which
    // serves just to pick the channels.
    EXPECT_EQ(channels.value("Mg24").toMap(), (QVariantMap{{"Model", "Linear"}, {"FitThroughZero", true}}));
    const QVariantMap defaults = extra.value("DefaultChannelSettings").toMap();
    EXPECT_EQ(defaults.value("Model").toString(), "Linear");
    EXPECT_EQ(defaults.value("External standard").toString(), ""); // three of four have none
    // One channel says true and three say nothing, so the unset value wins and is given as a
    // proper false, not as an invalid QVariant.
    EXPECT_EQ(defaults.value("FitThroughZero"), QVariant(false));
}

TEST_F(SchemeSettingsTest, WithoutElementChannelsTheDefaultsAreEmptyValues)
{
    inputWithProperties("NoElement", {{"Model", "Quadratic"}});
    BareScheme scheme;
    const QVariantMap extra = scheme.extraSettingsFromObjectProperties();
    // All four parts are present even when there is nothing to collect, so a reader can look them
    // up without asking first.
    EXPECT_EQ(extra.keys(),
              (QStringList{"ChannelSettings", "DefaultChannelSettings", "DefaultSelectionSettings", "SelectionSettings"}));
    EXPECT_TRUE(extra.value("ChannelSettings").toMap().isEmpty());
    EXPECT_EQ(extra.value("DefaultChannelSettings").toMap(),
              (QVariantMap{{"External standard", ""},
                           {"FitThroughZero", false},
                           {"Model", ""},
                           {"FractionationCorrection", false},
                           {"FractionationFitType", ""}}));
}

TEST_F(SchemeSettingsTest, GroupSettingsAreTheMostCommonValuesOfTheirSelections)
{
    DataManager* data = Session().data();
    const auto rm = data->createSelectionGroup("G_NIST610", SelectionGroup::sgReferenceMaterial);
    // The value 10 occurs twice and 20 once, so 10 is expected; a mean would give about 13.3.
    const double values[] = {10, 10, 20};
    for (int i = 0; i < 3; ++i) {
        const auto s = addSelection(rm, QStringLiteral("RM%1").arg(i), 100.0 * i, 100.0 * i + 30);
        s->setProperty("Internal value", values[i]);
        s->setProperty("Internal element", "Ca");
    }
    const auto baseline = data->createSelectionGroup("Baseline", SelectionGroup::sgBaseline);
    // The 99 shows that baseline groups are left out: no entry for the group may appear, nor may
    // the value reach the defaults.
    addSelection(baseline, "B", 500, 530)->setProperty("Internal value", 99.0);
    BareScheme scheme;

    const QVariantMap extra = scheme.extraSettingsFromObjectProperties();

    const QVariantMap groups = extra.value("SelectionSettings").toMap();
    EXPECT_EQ(groups.keys(), QStringList{"G_NIST610"});
    const QVariantMap rmSettings = groups.value("G_NIST610").toMap();
    EXPECT_EQ(rmSettings.value("Internal value").toDouble(), 10.0);
    EXPECT_EQ(rmSettings.value("Internal element").toString(), "Ca");
    EXPECT_EQ(rmSettings.value("Internal units").toString(), "");
    EXPECT_EQ(extra.value("DefaultSelectionSettings").toMap().value("Internal value").toDouble(), 10.0);
}

TEST_F(SchemeSettingsTest, RestoringFallsBackToTheDefaultsAndSkipsChannelsWithoutElement)
{
    const auto ca = inputWithProperties("Ca43", {{"Element", "Ca"}});
    const auto mg = inputWithProperties("Mg24", {{"Element", "Mg"}});
    const auto plain = inputWithProperties("Plain", {});
    DataManager* data = Session().data();
    const auto rm = data->createSelectionGroup("G_NIST610", SelectionGroup::sgReferenceMaterial);
    const auto rm1 = addSelection(rm, "RM1", 0, 30);
    const auto samples = data->createSelectionGroup("Zircons", SelectionGroup::sgSample);
    const auto z1 = addSelection(samples, "Z1", 100, 130);
    const auto z2 = addSelection(samples, "Z2", 200, 230);
    const auto baseline = data->createSelectionGroup("Baseline", SelectionGroup::sgBaseline);
    const auto b1 = addSelection(baseline, "B1", 300, 330);
    BareScheme scheme;

    scheme.restoreExtraSettingsFromObjectProperties(
        {{"ChannelSettings", QVariantMap{{"Ca43", QVariantMap{{"Model", "Linear"}, {"Extra key", 7}}}}},
         {"DefaultChannelSettings", QVariantMap{{"Model", "Default model"}}},
         {"SelectionSettings", QVariantMap{{"G_NIST610", QVariantMap{{"Internal value", 12.5}}}}},
         {"DefaultSelectionSettings", QVariantMap{{"Internal value", 1.0}, {"Internal units", "ppm"}}}});

    EXPECT_EQ(ca->property("Model").toString(), "Linear");
    // Keys beyond the usual channel settings are written back as well, so the map given decides
    // what is restored.
    EXPECT_EQ(ca->property("Extra key").toInt(), 7);
    EXPECT_EQ(mg->property("Model").toString(), "Default model");
    EXPECT_FALSE(plain->property("Model").isValid());
    EXPECT_EQ(rm1->property("Internal value").toDouble(), 12.5);
    // A group with its own entry takes nothing from the defaults, not even for a key it lacks: the
    // units stay unset although the default says ppm. Zircons has no entry and takes both default
    // values.
    EXPECT_FALSE(rm1->property("Internal units").isValid());
    for (const auto& z : {z1, z2}) {
        EXPECT_EQ(z->property("Internal value").toDouble(), 1.0);
        EXPECT_EQ(z->property("Internal units").toString(), "ppm");
    }
    // Selections of a baseline group are passed over, so the defaults do not reach them.
    EXPECT_FALSE(b1->property("Internal value").isValid());
}

// What was collected goes back as it was, through the session's settings store.
TEST_F(SchemeSettingsTest, CollectedSettingsTravelWithTheSchemeSettings)
{
    const auto ca = inputWithProperties("Ca43", {{"Element", "Ca"}, {"External standard", "G_NIST610"}});
    const auto rm = Session().data()->createSelectionGroup("G_NIST610", SelectionGroup::sgReferenceMaterial);
    const auto s = addSelection(rm, "RM1", 0, 30);
    s->setProperty("Internal element", "Ca");
    BareScheme scheme;
    // setSetting also puts the collected map into the session store, from which the second scheme
    // fetches it under the shared name "Bare".
    scheme.setSetting("ExtraObjectSettings", scheme.extraSettingsFromObjectProperties());

    // Setting an invalid QVariant removes a dynamic property, so the values found at the end can
    // only have come from the restored map.
    ca->setProperty("External standard", QVariant());
    s->setProperty("Internal element", QVariant());
    BareScheme restored;
    restored.restoreSettings(Session().drsSettings("Bare"));
    restored.restoreExtraSettingsFromObjectProperties(restored.settings().value("ExtraObjectSettings").toMap());

    EXPECT_EQ(ca->property("External standard").toString(), "G_NIST610");
    EXPECT_EQ(s->property("Internal element").toString(), "Ca");
}
