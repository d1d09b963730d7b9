// The options of the Kronvia calculations, read through their declarations by the tool's one reader
// (kronviaoptions.h): for every option of every section, every value its declaration refuses is
// refused naming the option, the value and what it must be, and stops the calculations that read it;
// every value it takes is taken as it reads; an option left out reads as its default; a misspelt one is
// named with the option meant. The cases are made from the declarations (settingcases.h). Through the
// shipped plug-in, a refused option stops its calculation before the script runs.

#include "kronviaoptions.h"
#include "uitooltest.h"

#include "helpers/settingreader.h"
#include "plugins/pluginmanager.h"
#include "plugins/uiplugin.h"
#include "settingcases.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <cmath>

using namespace uitooltest;

namespace {

// The calculation that reads each section of its own.
const QMap<QString, QString> kCalculations{{"204Pb", "calculate_204Pb"}, {"207Pb", "calculate_207Pb"},
                                           {"208Pb", "calculate_208Pb"}, {"Andersen", "calculate_andersen"},
                                           {"Dose", "calculate_dose"},   {"Global", "calculate_andersen"}};

bool isNumber(const QVariant& value)
{
    return value.userType() == QMetaType::Int || value.userType() == QMetaType::Double ||
           value.userType() == QMetaType::LongLong;
}

bool isScalar(const QVariant& value)
{
    return value.userType() != QMetaType::QVariantList && value.userType() != QMetaType::QVariantMap;
}

// An "Age" of a common-lead section is channel names or a fixed age: a number is read as the fixed age,
// anything else as names. Its refused values are those of the names that are no number, and the
// numbers the fixed age refuses.
QList<settingcases::Case> refusedCases(const SettingDeclaration& option)
{
    if (option.key() != QLatin1String("Age")) return settingcases::refused(option);
    QList<settingcases::Case> cases;
    for (const settingcases::Case& c : settingcases::refused(option))
        if (!isNumber(c.value)) cases << c;
    for (const settingcases::Case& c : settingcases::refused(KronviaOptions::fixedAge()))
        if (isNumber(c.value)) cases << c;
    return cases;
}

QList<settingcases::Case> takenCases(const SettingDeclaration& option)
{
    QList<settingcases::Case> cases = settingcases::taken(option);
    if (option.key() == QLatin1String("Age")) cases << settingcases::taken(KronviaOptions::fixedAge());
    return cases;
}

QVariantMap withOption(const QString& section, const QString& key, const QVariant& value)
{
    QVariantMap tree = KronviaOptions::defaults();
    QVariantMap options = tree.value(section).toMap();
    options.insert(key, value);
    tree.insert(section, options);
    return tree;
}

// What an option must be, as the clause of its refusal says it: its range, or the whole of what is
// wanted.
QString wantedPart(const SettingDeclaration& d)
{
    QString wanted = d.wanted();
    wanted.remove(QStringLiteral(", or none"));
    const int number = wanted.indexOf(QLatin1String("number "));
    return number >= 0 ? wanted.mid(number + 7) : wanted;
}

// Equal, or both NaN (an option's "none").
bool sameValue(const QVariant& a, const QVariant& b)
{
    if (a.userType() == QMetaType::Double && b.userType() == QMetaType::Double && std::isnan(a.toDouble()))
        return std::isnan(b.toDouble());
    return a == b;
}

} // namespace

TEST(KronviaOptions, EveryValueAnOptionsDeclarationRefusesIsRefusedNamingTheValueAndWhatItMustBe)
{
    int tried = 0;
    for (const SettingDeclaration& section : KronviaOptions::declarations().all()) {
        for (const SettingDeclaration& option : section.members()) {
            for (const settingcases::Case& c : refusedCases(option)) {
                SCOPED_TRACE(
                    QStringLiteral("%1/%2: %3").arg(section.key(), option.key(), c.what).toStdString());
                ++tried;
                const KronviaOptions::Reading reading =
                    KronviaOptions::read(withOption(section.key(), option.key(), c.value));
                const QStringList clauses = reading.refusals.value(section.key());
                ASSERT_EQ(clauses.size(), 1) << clauses.join("; ").toStdString();
                const QString clause = clauses.first();
                EXPECT_TRUE(clause.startsWith(
                    QStringLiteral("the option \"%1/%2\"").arg(section.key(), option.key())))
                    << clause.toStdString();
                if (isScalar(c.value)) {
                    EXPECT_TRUE(
                        clause.contains(QStringLiteral("is \"%1\"").arg(SettingReader::shown(c.value))))
                        << clause.toStdString();
                }
                const SettingDeclaration& read = option.key() == QLatin1String("Age") && isNumber(c.value)
                                                     ? KronviaOptions::fixedAge()
                                                     : option;
                if (read.kind() == SettingDeclaration::Number ||
                    read.kind() == SettingDeclaration::WholeNumber) {
                    EXPECT_TRUE(clause.contains(wantedPart(read)))
                        << clause.toStdString() << "\n  lacks " << wantedPart(read).toStdString();
                }
                // The calculation reading it does not run, and says why; the value read is the default.
                const QString refusal = KronviaOptions::refusal(reading, kCalculations.value(section.key()));
                EXPECT_TRUE(refusal.endsWith(clause + QLatin1Char('.'))) << refusal.toStdString();
                EXPECT_TRUE(refusal.contains(" cannot run with its options: ")) << refusal.toStdString();
                EXPECT_TRUE(sameValue(reading.values.value(section.key()).toMap().value(option.key()),
                                      option.defaultValue()));
                // The others are none of its business.
                for (const QString& other : kCalculations.keys())
                    if (other != section.key() && section.key() != QLatin1String("Global")) {
                        EXPECT_TRUE(reading.refusals.value(other).isEmpty());
                    }
            }
        }
    }
    EXPECT_GT(tried, 250);
}

TEST(KronviaOptions, EveryValueAnOptionsDeclarationTakesIsReadAsItsDeclarationReadsIt)
{
    for (const SettingDeclaration& section : KronviaOptions::declarations().all())
        for (const SettingDeclaration& option : section.members())
            for (const settingcases::Case& c : takenCases(option)) {
                SCOPED_TRACE(
                    QStringLiteral("%1/%2: %3").arg(section.key(), option.key(), c.what).toStdString());
                const KronviaOptions::Reading reading =
                    KronviaOptions::read(withOption(section.key(), option.key(), c.value));
                EXPECT_TRUE(reading.refusals.isEmpty())
                    << reading.refusals.value(section.key()).join("; ").toStdString();
                EXPECT_TRUE(reading.unknown.isEmpty());
                EXPECT_EQ(KronviaOptions::refusal(reading, kCalculations.value(section.key())), QString());
                SettingReading expected;
                const bool fixed = option.key() == QLatin1String("Age") &&
                                   (isNumber(c.value) || (c.value.userType() == QMetaType::QString && [&] {
                                        bool ok = false;
                                        SettingReader::number(c.value, &ok);
                                        return ok;
                                    }()));
                const QVariant value = SettingDeclared::read(fixed ? KronviaOptions::fixedAge() : option,
                                                             c.value, QString(), expected);
                const QVariant got = reading.values.value(section.key()).toMap().value(option.key());
                if (value.userType() == QMetaType::Double && std::isnan(value.toDouble())) {
                    EXPECT_TRUE(std::isnan(got.toDouble()));
                } else {
                    EXPECT_EQ(got, value);
                }
            }
}

TEST(KronviaOptions, AnOptionLeftOutReadsAsItsDefaultAndAMisspeltOneIsNamed)
{
    int slips = 0;
    int suggested = 0;
    for (const SettingDeclaration& section : KronviaOptions::declarations().all()) {
        for (const SettingDeclaration& option : section.members()) {
            SCOPED_TRACE(QStringLiteral("%1/%2").arg(section.key(), option.key()).toStdString());
            QVariantMap tree = KronviaOptions::defaults();
            QVariantMap options = tree.value(section.key()).toMap();
            const QVariant byDefault = options.take(option.key());
            const QString slip = settingcases::misspelt(option.key());
            options.insert(slip, byDefault);
            tree.insert(section.key(), options);
            const KronviaOptions::Reading reading = KronviaOptions::read(tree);
            const QVariant got = reading.values.value(section.key()).toMap().value(option.key());
            if (option.kind() == SettingDeclaration::Number && std::isnan(option.defaultValue().toDouble())) {
                EXPECT_TRUE(std::isnan(got.toDouble()));
            } else {
                EXPECT_EQ(got, option.defaultValue());
            }
            EXPECT_TRUE(reading.refusals.isEmpty());
            ASSERT_EQ(reading.unknown.size(), 1);
            EXPECT_TRUE(
                reading.unknown.first().startsWith(QStringLiteral("\"%1/%2\"").arg(section.key(), slip)))
                << reading.unknown.first().toStdString();
            // Named with the option meant, where the slip is nearer to it than to any other: the three
            // "Common" options are a digit apart, so a slip of one is as near to another.
            const QString meant =
                QStringLiteral("(did you mean \"%1/%2\"?)").arg(section.key(), option.key());
            const bool nearest = slip.size() >= 5 && !option.key().startsWith(QLatin1String("Common "));
            if (nearest) {
                EXPECT_TRUE(reading.unknown.first().contains(meant)) << reading.unknown.first().toStdString();
                ++suggested;
            }
            ++slips;
        }
    }
    EXPECT_GE(suggested, 12) << suggested << " of " << slips;
    // A section left out, or of another kind, is every option at its default.
    QVariantMap tree = KronviaOptions::defaults();
    tree.remove("Andersen");
    tree.insert("Dose", QStringLiteral("not a section"));
    const KronviaOptions::Reading reading = KronviaOptions::read(tree);
    EXPECT_TRUE(reading.refusals.isEmpty());
    for (const SettingDeclaration& section : KronviaOptions::declarations().all()) {
        if (section.key() != QLatin1String("Andersen") && section.key() != QLatin1String("Dose")) continue;
        const QVariantMap values = reading.values.value(section.key()).toMap();
        EXPECT_EQ(values.keys(), section.defaultValue().toMap().keys());
        for (const SettingDeclaration& option : section.members()) {
            const QVariant got = values.value(option.key());
            if (option.kind() == SettingDeclaration::Number && std::isnan(option.defaultValue().toDouble())) {
                EXPECT_TRUE(std::isnan(got.toDouble())) << option.key().toStdString();
            } else {
                EXPECT_EQ(got, option.defaultValue()) << option.key().toStdString();
            }
        }
    }
}

// Through the shipped plug-in: the options of the store are read by the one reader; a calculation
// whose options it refuses does not run, names them and makes nothing.
TEST(KronviaOptions, ACalculationWhoseOptionsAreRefusedDoesNotRun)
{
    QSettings().clear();
    QSettings().setValue(QStringLiteral("PythonEnabled"), true);
    freshSession();
    Plugins().enablePluginTypes({"UI"});
    Plugins().findPlugins();
    UIPlugin* plugin = Plugins().uiPluginInstances().value("Kronvia");
    ASSERT_NE(plugin, nullptr);
    const struct
    {
        const char* section;
        const char* key;
        QVariant value;
        const char* function;
        QString said;
    } cases[] = {
        {"Andersen", "Age of lead loss (t2) [Ma]", "100 Ma", "calculate_andersen",
         "The Andersen correction cannot run with its options: the option \"Andersen/Age of lead loss (t2) "
         "[Ma]\" is "
         "\"100 Ma\", which is no number (a number from 0 to 4570 Ma)."},
        {"Andersen", "Age of lead loss (t2) [Ma]", 5000, "calculate_andersen",
         "The Andersen correction cannot run with its options: the option \"Andersen/Age of lead loss (t2) "
         "[Ma]\" is "
         "\"5000\", which is outside its range (from 0 to 4570 Ma)."},
        {"204Pb", "Age", 6000, "calculate_204Pb",
         "The 204Pb correction cannot run with its options: the option \"204Pb/Age\" is \"6000\", which is "
         "outside its "
         "range (from 0 to 4570 Ma)."},
        {"207Pb", "Age", QVariant::fromValue(nullptr), "calculate_207Pb",
         "The 207Pb correction cannot run with its options: the option \"207Pb/Age\" is \"null\", which is "
         "no text "
         "(channel names, or a number from 0 to 4570 Ma)."},
        {"Global", "l238", "abc", "calculate_dose",
         "The alpha dose cannot run with its options: the option \"Global/l238\" is \"abc\", which is no "
         "number (a "
         "number above 0 and at most 1e-08 per year)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said.toStdString());
        QSettings().setValue("Kronvia/CalculationOptions",
                             withOption(QString::fromLatin1(c.section), QString::fromLatin1(c.key), c.value));
        bool ok = true;
        ASSERT_TRUE(
            QMetaObject::invokeMethod(plugin, "call", Q_RETURN_ARG(bool, ok), Q_ARG(QString, c.function)));
        EXPECT_FALSE(ok);
        QString last;
        QMetaObject::invokeMethod(plugin, "lastMessage", Q_RETURN_ARG(QString, last));
        EXPECT_EQ(last, c.said);
        EXPECT_TRUE(Session()
                        .data()
                        ->channelList(TimeSeriesData::tsOutput | TimeSeriesData::tsIntermediate, QString())
                        .isEmpty());
        // The stored tree is kept as it was, for the user to mend.
        EXPECT_EQ(
            QSettings().value("Kronvia/CalculationOptions").toMap().value(c.section).toMap().value(c.key),
            c.value);
    }
    plugin->uninstallUIHooks();
}
