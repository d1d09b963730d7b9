// The newer trace-element scheme as a plug-in: its description, its settings with their defaults, the
// channel exceptions, and the check made before a run.

#include "tracefixture.h"

#include <QJsonDocument>
#include <QMetaEnum>

using namespace tracetest;

namespace {

// One string is the key of the plug-in's metadata, the answer of drsName() and the key of the
// scheme's settings in the session, so a new name has to reach all three places together.
const QString kName = QStringLiteral("Trace Elements Next");

} // namespace

class TraceNextFrameTest : public SchemeTest
{
};

TEST_F(TraceNextFrameTest, PluginDescribesTheScheme)
{
    const auto meta = Plugins().drsMetaData();
    // Asserted before the fields are read: value() on a missing key gives a default-made entry,
    // and the checks below would then fail without showing that the scheme itself was not found.
    ASSERT_TRUE(meta.contains(kName));
    EXPECT_EQ(meta.value(kName).description, QStringLiteral("Standard trace elements -- quantitative or semi-quantitative"));
    EXPECT_EQ(meta.value(kName).version, QStringLiteral("1.0"));

    DataReductionScheme* s = scheme(kName);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->drsName(), kName);
    EXPECT_EQ(s->property("task_title").toString(), QStringLiteral("Trace Elements"));

    // The enumerator and the method are looked up by name, so both must be declared to Qt's
    // meta-object system. The numbers of the unit keys are pinned because a key inserted between
    // two others would shift all those after it.
    const QMetaObject* mo = s->metaObject();
    const int e = mo->indexOfEnumerator("OutputUnits");
    ASSERT_GE(e, 0);
    const QMetaEnum units = mo->enumerator(e);
    EXPECT_EQ(units.keyToValue("ppm"), 0);
    EXPECT_EQ(units.keyToValue("ppb"), 1);
    EXPECT_EQ(units.keyToValue("wtpc"), 2);
    EXPECT_EQ(units.keyToValue("wtpc_oxide"), 3);
    // Finding the type by its qualified name needs a registration that has already run; an
    // unregistered name gives UnknownType.
    EXPECT_NE(QMetaType::type("TraceElementsNext::OutputUnits"), int(QMetaType::UnknownType));
    EXPECT_GE(mo->indexOfMethod("runDRS()"), 0);
}

TEST_F(TraceNextFrameTest, DefaultsFollowTheSessionsInputChannels)
{
    // Read while the session has no input channels, so both channel settings fall back to the
    // total beam. The same call after buildHandSession() gives Ca43: these defaults are worked out
    // from the session.
    const QVariantMap empty = scheme(kName)->settings();
    EXPECT_EQ(empty.value("IndexChannel").toString(), QStringLiteral("TotalBeam"));
    EXPECT_EQ(empty.value("MaskChannel").toString(), QStringLiteral("TotalBeam"));

    buildHandSession();
    const QVariantMap s = scheme(kName)->settings();
    EXPECT_EQ(s.value("IndexChannel").toString(), QStringLiteral("Ca43"));
    EXPECT_EQ(s.value("MaskChannel").toString(), QStringLiteral("Ca43"));
    // The type is held apart from the value because QVariant compares numbers across types: a
    // MaskTrim of 0.0 would equal the expected 0, and only the check of userType() tells the
    // double from the int.
    struct Default {
        const char* key;
        QVariant value;
        int type;
    };
    const Default defaults[] = {
        {"MaskResults", false, QMetaType::Bool},     {"MaskCutoff", 1000.0, QMetaType::Double},
        {"MaskTrim", 0, QMetaType::Int},             {"MaskMethod", QStringLiteral("Laser log"), QMetaType::QString},
        {"Full-Quant", true, QMetaType::Bool},       {"Preserve", false, QMetaType::Bool},
        {"UseRatios", true, QMetaType::Bool},
    };
    for (const Default& d : defaults) {
        SCOPED_TRACE(d.key);
        EXPECT_EQ(s.value(d.key), d.value);
        EXPECT_EQ(s.value(d.key).userType(), d.type);
    }
    // No default external standard: a channel without one of its own has none to take.
    EXPECT_EQ(s.value("DefaultRefMat"), QVariant(QString()));
    EXPECT_EQ(s.value("exceptions").toMap(), QVariantMap());
}

TEST_F(TraceNextFrameTest, ExceptionsMergeAndOtherSettingsReachTheSession)
{
    DataReductionScheme* s = scheme(kName);
    // Two calls with one channel each show that setSetting adds to the exceptions held so far; if
    // it replaced the map, Ca43 would be gone after the second call.
    s->setSetting("exceptions", QVariantMap{{"Ca43", "NIST610"}});
    s->setSetting("exceptions", QVariantMap{{"Sr88", "NIST612"}});
    EXPECT_EQ(s->settings().value("exceptions").toMap(), (QVariantMap{{"Ca43", "NIST610"}, {"Sr88", "NIST612"}}));
    // A later entry replaces the earlier one of its channel; values are kept as text.
    s->setSetting("exceptions", QVariantMap{{"Ca43", 612}});
    EXPECT_EQ(s->settings().value("exceptions").toMap(), (QVariantMap{{"Ca43", "612"}, {"Sr88", "NIST612"}}));
    // The exceptions never reach the base's map or the session by setSetting.
    EXPECT_FALSE(Session().drsSettings(kName).contains("exceptions"));

    // A JSON object is an association too; a list or a text is not, and changes nothing.
    s->setSetting("exceptions", QVariant(QJsonDocument::fromJson(R"({"Mg24": "BCR-2G"})").object()));
    // Both rejected values name Ba137, so a wrong reading of either would show as a fourth entry
    // beside Ca43, Sr88 and Mg24.
    s->setSetting("exceptions", QVariantList{"Ba137", "NIST610"});
    s->setSetting("exceptions", QStringLiteral("Ba137"));
    EXPECT_EQ(s->settings().value("exceptions").toMap(),
              (QVariantMap{{"Ca43", "612"}, {"Sr88", "NIST612"}, {"Mg24", "BCR-2G"}}));

    // An ordinary key takes the other way: it is seen in the scheme's settings and in the
    // session's copy, and the three exceptions gathered above survive it.
    s->setSetting("Full-Quant", false);
    EXPECT_EQ(s->settings().value("Full-Quant"), QVariant(false));
    EXPECT_EQ(Session().drsSettings(kName).value("Full-Quant"), QVariant(false));
    EXPECT_EQ(s->settings().value("exceptions").toMap().size(), 3);
}

TEST_F(TraceNextFrameTest, ExceptionsSurviveRestoringTheSettingsOnANewInstance)
{
    DataReductionScheme* first = scheme(kName);
    first->setSetting("exceptions", QVariantMap{{"Sr88", "NIST612"}});
    first->setSetting("DefaultRefMat", QStringLiteral("NIST610"));
    const QVariantMap saved = first->settings();

    // A session, preset or template hands the whole map back to a fresh scheme.
    DataReductionScheme* second = scheme(kName);
    // The second scheme first gets an exception for a channel that the saved map lacks. Restoring
    // must replace, where setSetting merges: a merge would leave Ca43 beside Sr88.
    second->setSetting("exceptions", QVariantMap{{"Ca43", "BCR-2G"}});
    second->restoreSettings(saved);
    EXPECT_EQ(second->settings().value("exceptions").toMap(), (QVariantMap{{"Sr88", "NIST612"}}));
    EXPECT_EQ(second->settings().value("DefaultRefMat").toString(), QStringLiteral("NIST610"));
    EXPECT_EQ(second->settings(), saved);

    // A map without exceptions leaves them as they are.
    QVariantMap without = saved;
    // A missing key is not the same as an empty map: without the key, restoring has nothing to say
    // about the exceptions and the Sr88 entry stays.
    without.remove("exceptions");
    second->restoreSettings(without);
    EXPECT_EQ(second->settings().value("exceptions").toMap(), (QVariantMap{{"Sr88", "NIST612"}}));
}

TEST_F(TraceNextFrameTest, SettingsCheckAsksForAnyExternalAndInternalStandard)
{
    // Each case changes a freshly built session or its scheme, then states the verdict of
    // settingsValid() and the exact text that the check leaves in settingsError().
    struct Case {
        const char* what;
        std::function<void(HandSession&, DataReductionScheme*)> change;
        bool valid;
        const char* error;
    };
    const char* noExternal = "No external standards set.";
    const char* noInternal = "No internal standards set (element, value and units).";
    // Goes through all selection groups of the session, baselines included, because a single
    // selection with all three properties, in whatever group, is enough to satisfy the check.
    const auto clearInternals = [](HandSession& h) {
        for (const auto& g : Session().data()->selectionGroups())
            for (const auto& sel : g->selections())
                for (const char* p : {"Internal element", "Internal value", "Internal units"}) sel->removeProperty(p);
        (void)h;
    };
    // An invalid QVariant stands for no standard at all. It differs from an empty text, which is a
    // valid value and which a case below expects to count.
    const auto clearExternals = [] {
        for (const auto& c : Session().data()->timeSeriesList(TimeSeriesData::tsInput))
            c->setProperty("External standard", QVariant());
    };
    const Case cases[] = {
        {"hand session", [](HandSession&, DataReductionScheme*) {}, true, ""},
        {"no channel names an external standard",
         [&](HandSession&, DataReductionScheme*) { clearExternals(); }, false, noExternal},
        {"no external standard, semi-quantification",
         [&](HandSession&, DataReductionScheme* s) {
             clearExternals();
             s->setSetting("Full-Quant", false);
         },
         false, noExternal},
        // The run gives every channel without a standard the default material.
        {"no channel names an external standard, the default material is set",
         [&](HandSession&, DataReductionScheme* s) {
             clearExternals();
             s->setSetting("DefaultRefMat", "RM_A");
         },
         true, ""},
        // A standard an earlier run gave from the settings is given anew: it is none of the channel's own.
        {"only a standard an earlier run gave, and no default",
         [&](HandSession&, DataReductionScheme*) {
             clearExternals();
             channel("Sr88")->setProperty("External standard", QString("RM_A"));
             channel("Sr88")->setProperty("External standard from settings", QString("RM_A"));
         },
         false, noExternal},
        {"an empty external standard counts",
         [&](HandSession&, DataReductionScheme*) {
             clearExternals();
             channel("Sr88")->setProperty("External standard", QString(""));
         },
         true, ""},
        {"no internal standards", [&](HandSession& h, DataReductionScheme*) { clearInternals(h); }, false, noInternal},
        {"no internal standards, semi-quantification",
         [&](HandSession& h, DataReductionScheme* s) {
             clearInternals(h);
             s->setSetting("Full-Quant", false);
         },
         true, ""},
        {"the three properties spread over three selections",
         [&](HandSession& h, DataReductionScheme*) {
             // All three properties exist in the session, but no selection has them together; the
             // check must look at one selection at a time.
             clearInternals(h);
             h.rmSelections[0]->setProperty("Internal element", "Ca43");
             h.rmSelections[1]->setProperty("Internal value", 10.0);
             h.sample->setProperty("Internal units", "wtpc");
         },
         false, noInternal},
        {"one baseline selection with all three",
         [&](HandSession& h, DataReductionScheme*) {
             // Three empty texts on a baseline pass, so the check asks whether the properties are
             // there and reads neither their content nor the kind of group.
             clearInternals(h);
             setInternalStandard(h.baselines->selections().first(), "", "", "");
         },
         true, ""},
        // A key left out takes its default: full quantification.
        {"no Full-Quant key reads as its default",
         [&](HandSession& h, DataReductionScheme* s) {
             // With the internal standards cleared, the verdict depends on the quantification mode
             // alone: invalid here means that the missing key was read as true.
             clearInternals(h);
             QVariantMap m = s->settings();
             m.remove("Full-Quant");
             s->restoreSettings(m);
         },
         false, noInternal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp() runs again for each case, so properties cleared or settings changed by one case
        // do not reach the next.
        SetUp();
        HandSession h = buildHandSession();
        DataReductionScheme* s = scheme(kName);
        // The error is emptied first and read after settingsValid(), so the text compared below
        // comes from this check and not from an earlier one.
        s->setSettingsError(QString());
        c.change(h, s);
        EXPECT_EQ(s->settingsValid(), c.valid);
        EXPECT_EQ(s->settingsError(), QString::fromLatin1(c.error));
    }
}
