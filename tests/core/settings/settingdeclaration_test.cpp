#include "helpers/settingdeclaration.h"
#include "helpers/settingreader.h"

#include "settingcases.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// One declaration of every kind and shape the plug-ins use.
SettingDeclarations everyKind()
{
    return {
        SettingDeclaration::yesNo("Strict", false),
        SettingDeclaration::number("Value", 10, 0, 100, "wt %"),
        SettingDeclaration::number("Factor", 1, 0, kInf).excludingMinimum(),
        SettingDeclaration::wholeNumber("Window", 3, 1, 50),
        SettingDeclaration::choice("MaskMethod", {"Laser log", "Cutoff"}, "Laser log"),
        SettingDeclaration::choice("UIsotopeMode", {"238 only", "235 only"}, "238 only").alsoReading("U238", "238 only"),
        SettingDeclaration::number("Common", std::numeric_limits<double>::quiet_NaN(), 0, 100).orEmpty(),
        SettingDeclaration::channel("IndexChannel", "Ca43"),
        SettingDeclaration::group("GroupName").orEmpty(),
        SettingDeclaration::material("RefMat", "NIST610"),
        SettingDeclaration::text("Label", "none"),
        SettingDeclaration::list("groups", SettingDeclaration::group("group")),
        SettingDeclaration::list("limits", SettingDeclaration::number("limit", 0, 0, 100), {0, 100}).withEntries(2, 2),
        SettingDeclaration::record("row", {SettingDeclaration::text("name", "x"),
                                           SettingDeclaration::choice("type", {"Input", "Output"}, "Output")}),
        SettingDeclaration::dictionary("exceptions", SettingDeclaration::Channel,
                                       SettingDeclaration::list("thresholds", SettingDeclaration::number("t", 0, 0, kInf))),
    };
}

TEST(SettingDeclarations, EveryGeneratedWrongValueIsRefusedNamingTheKeyAndTheValue)
{
    const SettingDeclarations declarations = everyKind();
    int tried = 0;
    for (const SettingDeclaration& d : declarations.all()) {
        for (const settingcases::Case& c : settingcases::refused(d)) {
            const SettingReading reading = declarations.read({{d.key(), c.value}}, QStringLiteral("DRS settings/"));
            ++tried;
            ASSERT_EQ(reading.refusals.size(), 1) << d.key().toStdString() << ": " << c.what.toStdString();
            EXPECT_FALSE(reading.values.contains(d.key())) << d.key().toStdString() << ": " << c.what.toStdString();
            const QString clause = reading.refusals.first();
            EXPECT_TRUE(clause.contains(QStringLiteral("\"DRS settings/%1").arg(d.key())))
                << clause.toStdString();
            // A scalar refused is quoted as given; one inside a list or set is named by its place.
            if (c.value.userType() != QMetaType::QVariantList && c.value.userType() != QMetaType::QVariantMap) {
                EXPECT_TRUE(clause.contains(QStringLiteral("is \"%1\"").arg(SettingReader::shown(c.value))))
                    << clause.toStdString();
            }
        }
    }
    EXPECT_GT(tried, 80);
}

TEST(SettingDeclarations, EveryGeneratedRightValueIsTakenAsItsKind)
{
    const SettingDeclarations declarations = everyKind();
    for (const SettingDeclaration& d : declarations.all())
        for (const settingcases::Case& c : settingcases::taken(d)) {
            const SettingReading reading = declarations.read({{d.key(), c.value}});
            EXPECT_TRUE(reading.refusals.isEmpty())
                << d.key().toStdString() << " " << c.what.toStdString() << ": " << reading.refusals.join("; ").toStdString();
            ASSERT_TRUE(reading.values.contains(d.key())) << d.key().toStdString();
            const QVariant v = reading.values.value(d.key());
            switch (d.kind()) {
            case SettingDeclaration::YesNo: EXPECT_EQ(v.userType(), QMetaType::Bool); break;
            case SettingDeclaration::Number: EXPECT_EQ(v.userType(), QMetaType::Double); break;
            case SettingDeclaration::WholeNumber: EXPECT_EQ(v.userType(), QMetaType::Int); break;
            default: break;
            }
        }
}

TEST(SettingDeclarations, ValuesAreReadAsMeant)
{
    const SettingDeclarations d = everyKind();
    const SettingReading r = d.read({{"Strict", "no"}, {"Value", " 40.04 "}, {"Window", 7.0}, {"MaskMethod", "Cutoff"}});
    EXPECT_TRUE(r.refusals.isEmpty());
    EXPECT_EQ(r.values.value("Strict"), QVariant(false));
    EXPECT_DOUBLE_EQ(r.values.value("Value").toDouble(), 40.04);
    EXPECT_EQ(r.values.value("Window"), QVariant(7));
    EXPECT_EQ(r.values.value("MaskMethod"), QVariant(QStringLiteral("Cutoff")));
}

TEST(SettingDeclarations, ARangeNamesItsBoundsAndUnit)
{
    const SettingReading r = everyKind().read({{"Value", "150"}});
    ASSERT_EQ(r.refusals.size(), 1);
    EXPECT_EQ(r.refusals.first().toStdString(),
              "the setting \"Value\" is \"150\", which is outside its range (from 0 to 100 wt %)");
    const SettingReading f = everyKind().read({{"Factor", 0}});
    EXPECT_EQ(f.refusals.value(0).toStdString(), "the setting \"Factor\" is \"0\", which is outside its range (above 0)");
}

TEST(SettingDeclarations, AChoiceNamesItsChoices)
{
    const SettingReading r = everyKind().read({{"MaskMethod", "laser log"}});
    EXPECT_EQ(r.refusals.value(0).toStdString(),
              "the setting \"MaskMethod\" is \"laser log\", which is none of its choices (\"Laser log\", \"Cutoff\")");
    SettingDeclarations caseless{SettingDeclaration::choice("Mode", {"Yes", "No"}, "No").ignoringCase()};
    const SettingReading c = caseless.read({{"Mode", "yes"}});
    EXPECT_TRUE(c.refusals.isEmpty());
    EXPECT_EQ(c.values.value("Mode"), QVariant(QStringLiteral("Yes")));
}

TEST(SettingDeclarations, AnEarlierWordOfAChoiceReadsAsItsChoiceAndANumberMayBeLeftUnset)
{
    const SettingDeclarations d = everyKind();
    const SettingReading r = d.read({{"UIsotopeMode", "U238"}, {"Common", QVariant::fromValue(nullptr)}});
    EXPECT_TRUE(r.refusals.isEmpty()) << r.refusals.join("; ").toStdString();
    EXPECT_EQ(r.values.value("UIsotopeMode"), QVariant(QStringLiteral("238 only")));
    EXPECT_TRUE(std::isnan(r.values.value("Common").toDouble()));
    // The earlier word is read, not offered: what a value must be names the choices only.
    EXPECT_EQ(d.find("UIsotopeMode")->wanted().toStdString(), "one of \"238 only\", \"235 only\"");
    EXPECT_EQ(d.find("Common")->wanted().toStdString(), "a number from 0 to 100, or none");
    EXPECT_TRUE(std::isnan(d.number({}, "Common", "The test")));
    EXPECT_EQ(d.read({{"Common", "nan"}}).refusals.size(), 1);
    EXPECT_EQ(d.read({{"UIsotopeMode", "u238"}}).refusals.size(), 1);
}

TEST(SettingDeclarations, KeysAtEveryDepthThatNoDeclarationHasAreNamedWithTheKeyMeant)
{
    const SettingReading r = everyKind().read(
        {{"Strikt", true}, {"row", QVariantMap{{"name", "a"}, {"typ", "Input"}}}, {"Nonsense", 1}},
        QStringLiteral("DRS settings/"));
    EXPECT_TRUE(r.refusals.isEmpty()) << r.refusals.join("; ").toStdString();
    EXPECT_EQ(r.unknown.join(" | ").toStdString(),
              "\"DRS settings/Nonsense\" | \"DRS settings/Strikt\" (did you mean \"DRS settings/Strict\"?) | "
              "\"DRS settings/row/typ\" (did you mean \"DRS settings/row/type\"?)");
    EXPECT_EQ(r.unknownValues.value("Strikt"), QVariant(true));
    // A member left out of a set takes its default.
    EXPECT_EQ(r.values.value("row").toMap().value("type"), QVariant(QStringLiteral("Output")));
}

// The key meant is judged on the key alone: a file's "Module settings/WT" and a script's "WT" get the
// same answer, and a slip of one letter in a short key (two swapped, one dropped) is named too.
TEST(SettingDeclarations, TheKeyMeantIsTheSameWhereverTheKeyLies)
{
    const SettingDeclarations d{SettingDeclaration::yesNo("TW", false), SettingDeclaration::number("Alarm", 0, 0, 100),
                                SettingDeclaration::number("Conf", 0.95, 0, 1), SettingDeclaration::text("CD"),
                                SettingDeclaration::yesNo("saveJSONFile", false), SettingDeclaration::yesNo("saveCSVFile", false),
                                SettingDeclaration::yesNo("Alpha", false), SettingDeclaration::yesNo("Alpho", false)};
    // "saveJSNFile" is a letter from "saveJSONFile" and two from "saveCSVFile": the nearer is meant;
    // "Alphi" is one from "Alpha" and one from "Alpho": neither.
    const struct
    {
        const char* given;
        const char* meant;
    } cases[] = {{"WT", "TW"},       {"Alrm", "Alarm"},          {"Cofn", "Conf"},  {"alarm", "Alarm"},
                 {"XY", nullptr},    {"Alarmist", nullptr},      {"saveJSNFile", "saveJSONFile"}, {"Alphi", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        for (const QString& path : {QString(), QStringLiteral("Module settings/")}) {
            const QString named = d.read({{QString::fromLatin1(c.given), 1}}, path).unknown.value(0);
            const QString expected = c.meant ? QStringLiteral("\"%1%2\" (did you mean \"%1%3\"?)").arg(path, c.given, c.meant)
                                             : QStringLiteral("\"%1%2\"").arg(path, c.given);
            EXPECT_EQ(named.toStdString(), expected.toStdString());
        }
    }
}

TEST(SettingDeclarations, AKeyLeftOutReadsAsItsDefault)
{
    const SettingDeclarations d = everyKind();
    EXPECT_DOUBLE_EQ(d.number({}, "Value", "The test"), 10);
    EXPECT_EQ(d.text({{"Label", "x"}}, "MaskMethod", "The test"), QStringLiteral("Laser log"));
    EXPECT_EQ(d.withDefaults({{"Value", 3}}).value("Window"), QVariant(3));
    EXPECT_EQ(d.withDefaults({{"Value", 3}}).value("Value"), QVariant(3));
}

TEST(SettingDeclarations, AHeldValueThatItsDeclarationRefusesStopsTheReadNamingIt)
{
    const SettingDeclarations d = everyKind();
    try {
        d.text({{"MaskMethod", "Nope99"}}, "MaskMethod", "The scheme \"X\"");
        FAIL() << "no refusal";
    } catch (const SettingRefused& e) {
        EXPECT_EQ(std::string(e.what()), "The scheme \"X\" cannot use its settings: the setting \"MaskMethod\" is "
                                         "\"Nope99\", which is none of its choices (\"Laser log\", \"Cutoff\").");
    }
    EXPECT_EQ(d.refusals({{"MaskMethod", "Nope99"}, {"Value", 5}}).size(), 1);
}

TEST(SettingDeclarations, AReadOfAKeyNotDeclaredOrOfAnotherKindIsRefusedAndNoted)
{
    const SettingDeclarations d = everyKind();
    EXPECT_THROW(d.value({}, "Undeclared", "The test"), SettingRefused);
    EXPECT_THROW(d.yesNo({}, "Value", "The test"), SettingRefused);
    EXPECT_EQ(SettingDeclared::undeclaredReads().size(), 2);
    // The listener of the test main would fail this test for them: they were made on purpose.
    SettingDeclared::clearUndeclaredReads();
}

TEST(SettingDeclarations, HeldOnlyKeysAreNamedWhenGiven)
{
    SettingDeclarations d{SettingDeclaration::number("Conf", 95, 0, 100).heldOnly(), SettingDeclaration::yesNo("A", true)};
    const SettingReading r = d.read({{"Conf", 90}}, "Module settings/");
    EXPECT_EQ(r.heldOnly.join(" | ").toStdString(), "\"Module settings/Conf\"");
    EXPECT_TRUE(d.read({{"A", false}}).heldOnly.isEmpty());
    // Its default (as a file the program wrote holds it) asks for nothing the plug-in does not do.
    EXPECT_TRUE(d.read({{"Conf", 95}}).heldOnly.isEmpty());
    EXPECT_TRUE(d.read({{"Conf", "95"}}).heldOnly.isEmpty());
    EXPECT_EQ(d.read({{"Conf", "abc"}}).heldOnly.size(), 1);
}

TEST(SettingDeclarations, AScriptsDefaultDeclaresItsKind)
{
    struct Row
    {
        QVariant byDefault;
        SettingDeclaration::Kind kind;
    };
    const Row rows[] = {{false, SettingDeclaration::YesNo},
                        {2.5, SettingDeclaration::Number},
                        {3, SettingDeclaration::Number},
                        {QStringLiteral("Ca43"), SettingDeclaration::Text},
                        {QVariantList{1, 2}, SettingDeclaration::List},
                        {QVariantMap{{"a", true}}, SettingDeclaration::Record}};
    for (const Row& row : rows)
        EXPECT_EQ(SettingDeclaration::ofDefault("K", row.byDefault).kind(), row.kind) << row.byDefault.typeName();
    const SettingDeclarations d{SettingDeclaration::ofDefault("Double", false)};
    EXPECT_FALSE(d.read({{"Double", "no"}}).values.value("Double").toBool());
    EXPECT_EQ(d.read({{"Double", "maybe"}}).refusals.size(), 1);
}

TEST(SettingDeclarations, ATextGivesTheValueItsDeclarationReads)
{
    QString refusal;
    EXPECT_EQ(SettingDeclared::fromText(SettingDeclaration::yesNo("A", true), "off", &refusal), QVariant(false));
    EXPECT_TRUE(refusal.isEmpty());
    EXPECT_FALSE(SettingDeclared::fromText(SettingDeclaration::number("N", 1, 0, 2), "3", &refusal).isValid());
    EXPECT_EQ(refusal.toStdString(), "The setting \"N\" is \"3\", which is outside its range (from 0 to 2).");
    EXPECT_FALSE(SettingDeclared::fromText(everyKind().find("groups") ? *everyKind().find("groups") : SettingDeclaration(),
                                           "Spots", &refusal)
                     .isValid());
    EXPECT_TRUE(refusal.contains("holds a set of values"));
}

TEST(SettingDeclarations, AValueFromAFileIsReadAlikeAsAScriptGivesIt)
{
    // JSON gives every number as a double and a script an int: both read as the declaration says.
    const SettingDeclarations d = everyKind();
    const QVariantMap fromFile = QJsonDocument::fromJson(R"({"Window": 4, "Value": 4})").toVariant().toMap();
    const SettingReading a = d.read(fromFile);
    const SettingReading b = d.read({{"Window", 4}, {"Value", 4}});
    EXPECT_EQ(a.values, b.values);
}

} // namespace
