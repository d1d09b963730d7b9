// Every word of a template run is used as meant or refused naming its key, on each road a user gives
// it: the template file, a command-line override and a script through ostrel.pt. One table of runs of
// the program: unknown steps and settings, settings the file leaves out, yes/no words, and criteria,
// each with the exit status the manual states (0 done, 2 done with warnings, 255 failed).
#include "guitest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

const QString kAgilentSettings = guitest::agilentSettings();

using guitest::std1;

// The template's three steps as a user's file may hold them: STD-1.csv imported, one selection where
// the total beam is above 0 (all of the file), the log saved as CSV into the run's folder.
struct Steps
{
    QJsonObject import;
    QJsonObject spots;
    QJsonObject log;
    QJsonObject reduce = {}; // a scheme step after the log, for the rows that give one
};

Steps baseSteps(const QString& folder)
{
    Steps s;
    s.import = {{"Name", "Import"},
                {"Type", "ImportMS"},
                {"Settings", QJsonObject{{"Import Type", "File"}, {"Path", std1()}, {"AlreadyLoaded", "Warn"}}}};
    const QJsonObject criterion{{"channel", "TotalBeam"}, {"comparator", "GreaterThan"}, {"first value", 0},
                                {"second value", QJsonValue()}, {"enabled", true}};
    s.spots = {{"Name", "Spots"},
               {"Type", "CreateSelections"},
               {"Settings", QJsonObject{{"Method", "From Channel Data"}, {"Group", "Spots"}, {"Min duration", 1},
                                        {"Max duration", 1000}, {"Spline type", "NoData"}, {"Existing", "Append"},
                                        {"NoMatches", "Error"}, {"Criteria", QJsonObject{{"Criteria 1", criterion}}}}}};
    s.log = {{"Name", "Log"},
             {"Type", "SaveLog"},
             {"Settings", QJsonObject{{"SaveFilePath", folder + "/log"}, {"saveCSVFile", true}, {"saveExcelFile", false},
                                      {"saveJSONFile", false}}}};
    return s;
}

// Changes one member of a step's settings (an undefined value removes it).
void setIn(QJsonObject& step, const QString& key, const QJsonValue& value)
{
    QJsonObject settings = step.value("Settings").toObject();
    if (value.isUndefined())
        settings.remove(key);
    else
        settings.insert(key, value);
    step.insert("Settings", settings);
}

// Changes one member of the first criterion of the selections step.
void setInCriterion(Steps& s, const QString& key, const QJsonValue& value)
{
    QJsonObject settings = s.spots.value("Settings").toObject();
    QJsonObject criteria = settings.value("Criteria").toObject();
    QJsonObject first = criteria.value("Criteria 1").toObject();
    if (value.isUndefined())
        first.remove(key);
    else
        first.insert(key, value);
    criteria.insert("Criteria 1", first);
    settings.insert("Criteria", criteria);
    s.spots.insert("Settings", settings);
}

enum class Road { File, Override, Script };

struct Row
{
    const char* what;
    Road road;
    std::function<void(Steps&)> file; // what the template file holds differently
    QString given;                    // the override list, or the script's lines before its run
    int exitCode;
    QStringList errorTexts;
    QStringList written;              // of "log.csv", "log.json": what the Log step wrote
    QStringList printed = {};
};

void PrintTo(const Row& row, std::ostream* os)
{
    *os << row.what;
}

const auto kSame = [](Steps&) {};

class TemplateWords : public ::testing::TestWithParam<Row>
{
};

TEST_P(TemplateWords, AreUsedAsMeantOrRefusedNamingTheirKey)
{
    const Row& row = GetParam();
    if (!QFileInfo::exists(std1())) GTEST_SKIP() << "no instrument exports at " << std1().toStdString();
    QTemporaryDir home;
    QTemporaryDir work;
    Steps steps = baseSteps(work.path());
    row.file(steps);
    const QString path = work.filePath("words.tpl");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QJsonArray actions{steps.import, steps.spots, steps.log};
        if (!steps.reduce.isEmpty()) actions.append(steps.reduce);
        file.write(QJsonDocument(QJsonObject{{"Actions", actions}}).toJson());
    }
    QStringList arguments{QStringLiteral("--settings"), kAgilentSettings};
    switch (row.road) {
    case Road::File:
        arguments << QStringLiteral("--template") << path;
        break;
    case Road::Override:
        arguments << path << QStringLiteral("--template") << row.given;
        break;
    case Road::Script:
        arguments << QStringLiteral("--python")
                  << QStringLiteral("from ostrel.pt import PTPyInterface\n"
                                    "t = PTPyInterface(%1)\n%2\nprint(t.run())\n")
                         .arg(QStringLiteral("'") + path + QStringLiteral("'"), row.given);
        break;
    }
    const auto run = guitest::runProgram(arguments, guitest::privateEnvironment(home.path()), 120000);
    ASSERT_TRUE(run.finished) << row.what;
    const std::string shown = run.err.toStdString() + run.out.toStdString();
    EXPECT_EQ(run.exitCode, row.exitCode) << row.what << "\n" << shown;
    for (const QString& text : row.errorTexts)
        EXPECT_TRUE(run.err.contains(text.toUtf8())) << row.what << ": no " << text.toStdString() << " in\n" << shown;
    for (const QString& text : row.printed)
        EXPECT_TRUE(run.out.contains(text.toUtf8())) << row.what << ": no " << text.toStdString() << " in\n" << shown;
    for (const char* name : {"log.csv", "log.json"})
        EXPECT_EQ(QFileInfo::exists(work.filePath(QString::fromLatin1(name))), row.written.contains(QString::fromLatin1(name)))
            << row.what << ": " << name << "\n" << shown;
}

// Yes/no words of a file: the words of yes write the log, those of no leave the step without a format
// (it writes nothing and fails, saying so); another word stops the step naming the key.
std::function<void(Steps&)> csvWord(const QJsonValue& word)
{
    return [word](Steps& s) { setIn(s.log, "saveCSVFile", word); };
}

// A Trace Elements Next step after the log, with the scheme settings given.
std::function<void(Steps&)> withScheme(const QJsonObject& drsSettings)
{
    return [drsSettings](Steps& s) {
        s.reduce = {{"Name", "Reduce"},
                    {"Type", "RunDRS"},
                    {"Settings", QJsonObject{{"DRSString", "Trace Elements Next"}, {"DRS settings", drsSettings}}}};
    };
}

// What the log step says when the words of its one format read as no: it has no format left, writes
// nothing and fails.
const QString kNoFormat = QStringLiteral("The step \"Log\" failed: Nothing saved: none of \"saveExcelFile\", "
                                         "\"saveCSVFile\" and \"saveJSONFile\" is set.");

const Row kRows[] = {
    {"the file as it is", Road::File, kSame, {}, 0, {}, {"log.csv"}, {"Processing template finished"}},
    {"file: \"no\"", Road::File, csvWord("no"), {}, 255, {kNoFormat}, {}},
    {"file: \"off\"", Road::File, csvWord("off"), {}, 255, {kNoFormat}, {}},
    {"file: \"False\"", Road::File, csvWord("False"), {}, 255, {kNoFormat}, {}},
    {"file: \"0\"", Road::File, csvWord("0"), {}, 255, {kNoFormat}, {}},
    {"file: 0", Road::File, csvWord(0), {}, 255, {kNoFormat}, {}},
    {"file: \"yes\"", Road::File, csvWord("yes"), {}, 0, {}, {"log.csv"}},
    {"file: \"ON\"", Road::File, csvWord("ON"), {}, 0, {}, {"log.csv"}},
    {"file: \"1\"", Road::File, csvWord("1"), {}, 0, {}, {"log.csv"}},
    {"file: \"maybe\"", Road::File, csvWord("maybe"), {}, 255,
     {"The step \"Log\" failed: The setting \"saveCSVFile\" is \"maybe\", which is no yes/no value"}, {}},
    {"file: 2", Road::File, csvWord(2), {}, 255, {"The setting \"saveCSVFile\" is \"2\""}, {}},
    // A setting the file leaves out reads as false.
    {"file: no \"saveJSONFile\"", Road::File, [](Steps& s) { setIn(s.log, "saveJSONFile", QJsonValue::Undefined); }, {},
     0, {}, {"log.csv"}},
    // A key no import step has is named when the template is read, and the run ends with warnings.
    {"file: an unknown key", Road::File, [](Steps& s) { setIn(s.import, "Alreadyloaded", "Fail"); }, {}, 2,
     {"The step \"Import\" of the processing template", "\"Alreadyloaded\" (did you mean \"AlreadyLoaded\"?)",
      "The step \"Import\" ended with warnings"},
     {"log.csv"}},
    // A criterion without "enabled" takes part: "less than 0" holds nowhere, and the step says so.
    {"file: a criterion without \"enabled\"", Road::File,
     [](Steps& s) {
         setInCriterion(s, "enabled", QJsonValue::Undefined);
         setInCriterion(s, "comparator", "LessThan");
     },
     {}, 255,
     {"The step \"Spots\" failed: It made no selections: no stretch of the index time meets its criteria TotalBeam "
      "LessThan 0"},
     {}},
    // A criterion's unknown key stays refused.
    {"file: a criterion's unknown key", Road::File, [](Steps& s) { setInCriterion(s, "colour", "red"); }, {}, 255,
     {"\"Criteria 1\" has the unknown key \"colour\""}, {}},
    // Overrides: one the run cannot apply fails it before any step ran (the log is not written).
    {"override: no such step", Road::Override, kSame, "Nope/Path=x", 255,
     {"The override \"Nope/Path=x\" names the step \"Nope\", which the template does not have"}, {}},
    {"override: a step's name in other case", Road::Override, kSame, "log/saveCSVFile=no", 255,
     {"the step \"log\"", "(did you mean \"Log\"?)"}, {}},
    {"override: no such setting", Road::Override, kSame, "Import/Colour=red", 255,
     {"names the setting \"Colour\", which the step \"Import\" does not have"}, {}},
    {"override: \"no\"", Road::Override, kSame, "Log/saveCSVFile=no", 255, {kNoFormat}, {}},
    {"override: \"off\"", Road::Override, kSame, "Log/saveCSVFile=off", 255, {kNoFormat}, {}},
    {"override: \"maybe\"", Road::Override, kSame, "Log/saveCSVFile=maybe", 255,
     {"gives the step \"Log\" a value it cannot take: the setting \"saveCSVFile\" is \"maybe\""}, {}},
    {"override: a setting the file leaves out", Road::Override,
     [](Steps& s) { setIn(s.log, "saveJSONFile", QJsonValue::Undefined); }, "Log/saveJSONFile=yes", 0, {},
     {"log.csv", "log.json"}},
    {"override: a number that is none", Road::Override, kSame, "Spots/Max duration=lots", 255,
     {"the setting \"Max duration\" is \"lots\", which is no number"}, {}},
    {"override: a choice that is none", Road::Override, kSame, "Import/AlreadyLoaded=Sometimes", 255,
     {"the setting \"AlreadyLoaded\" is \"Sometimes\", which is none of its choices"}, {}},
    // Scripts: the same words read the same way; a refused one fails its step (StepFailed, 255 when the
    // script does not catch it); an unknown key is named in the run's warnings.
    {"script: \"no\"", Road::Script, kSame, "t.action(2).setSetting('saveCSVFile', 'no')", 255, {kNoFormat}, {}},
    {"script: \"yes\"", Road::Script, [](Steps& s) { setIn(s.log, "saveCSVFile", false); },
     "t.action(2).setSetting('saveCSVFile', 'yes')", 0, {}, {"log.csv"}, {"[]"}},
    {"script: \"maybe\"", Road::Script, kSame, "t.action(2).setSetting('saveCSVFile', 'maybe')", 255,
     {"StepFailed: The step \"Log\" failed: The setting \"saveCSVFile\" is \"maybe\""}, {}},
    {"script: None", Road::Script, kSame, "t.action(2).setSetting('saveCSVFile', None)", 255,
     {"StepFailed: The step \"Log\" failed: The setting \"saveCSVFile\" is \"null\""}, {}},
    {"script: an unknown key", Road::Script, kSame, "t.action(2).setSetting('Colour', 'red')", 0, {},
     {"log.csv"}, {"The step \"Log\" ended with warnings: The setting \"Colour\" is unknown"}},
    {"script: a file's unknown key", Road::Script, [](Steps& s) { setIn(s.import, "Alreadyloaded", "Fail"); }, "",
     0, {"\"Alreadyloaded\" (did you mean \"AlreadyLoaded\"?)"}, {"log.csv"},
     {"The step \"Import\" ended with warnings"}},
    // Numbers: a number, or a text that is one, is taken; a word, NaN, infinity or a value outside the
    // setting's range fails the run before any step runs (the log is not written), on every road.
    {"file: a number as a text", Road::File, [](Steps& s) { setIn(s.spots, "Min duration", "1"); }, {}, 0, {}, {"log.csv"}},
    {"file: a number with a unit", Road::File, [](Steps& s) { setIn(s.spots, "Min duration", "30 s"); }, {}, 255,
     {"The step \"Spots\" failed: The setting \"Min duration\" is \"30 s\", which is no number."}, {}},
    {"file: a decimal comma", Road::File, [](Steps& s) { setIn(s.spots, "Start crop", "1,5"); }, {}, 255,
     {"The setting \"Start crop\" is \"1,5\", which is no number."}, {}},
    {"file: out of range", Road::File, [](Steps& s) { setIn(s.spots, "Max duration", 20000); }, {}, 255,
     {"The step \"Spots\" failed: The setting \"Max duration\" is 20000, outside its range 0.001 to 10000."}, {}},
    {"override: 1e308", Road::Override, kSame, "Spots/Duration=1e308", 255,
     {"The override \"Spots/Duration=1e308\" gives the step \"Spots\" a value it cannot take: the setting \"Duration\" "
      "is 1e+308, outside its range 0 to 10000."},
     {}},
    {"override: NaN", Road::Override, kSame, "Spots/Min duration=nan", 255,
     {"the setting \"Min duration\" is \"nan\", which is no number"}, {}},
    {"override: infinity", Road::Override, kSame, "Spots/Max duration=inf", 255,
     {"the setting \"Max duration\" is \"inf\", which is no number"}, {}},
    {"override: a number with a unit", Road::Override, kSame, "Spots/Min duration=30 s", 255,
     {"the setting \"Min duration\" is \"30 s\", which is no number"}, {}},
    {"override: a number", Road::Override, kSame, "Spots/Min duration=1", 0, {}, {"log.csv"}},
    {"script: NaN", Road::Script, kSame, "t.action(1).setSetting('Min duration', float('nan'))", 255,
     {"StepFailed: The step \"Spots\" failed: The setting \"Min duration\" is \"nan\", which is no number."}, {}},
    {"script: a number with a unit", Road::Script, kSame, "t.action(1).setSetting('Min duration', '30 s')", 255,
     {"StepFailed: The step \"Spots\" failed: The setting \"Min duration\" is \"30 s\", which is no number."}, {}},
    {"script: out of range", Road::Script, kSame, "t.action(1).setSetting('Max duration', 20000)", 255,
     {"The setting \"Max duration\" is 20000, outside its range 0.001 to 10000."}, {}},
    {"script: a number as a text", Road::Script, kSame, "t.action(1).setSetting('Min duration', '1')", 0, {}, {"log.csv"},
     {"[]"}},
    // The step's file object: a key beside its settings is named and the run ends with warnings; its
    // settings under another key leave the step unable to run as written.
    {"file: a comment beside the settings", Road::File, [](Steps& s) { s.log.insert("Comment", "daily"); }, {}, 2,
     {"The key \"Comment\" beside the step's \"Name\", \"Type\" and \"Settings\" is unknown and is not used."},
     {"log.csv"}},
    // A scheme's settings: a word its yes/no setting does not read, or a number it cannot take, is
    // refused before any step runs on every road, naming the step, the key and the value.
    {"file: a scheme's yes/no setting \"maybe\"", Road::File, withScheme({{"MaskResults", "maybe"}}), {}, 255,
     {"The step \"Reduce\" failed: The setting \"DRS settings/MaskResults\" is \"maybe\", which is no yes/no value"}, {}},
    {"override: a scheme's yes/no setting \"maybe\"", Road::Override, withScheme({}), "Reduce/DRS settings/MaskResults=maybe",
     255,
     {"The override \"Reduce/DRS settings/MaskResults=maybe\" gives the step \"Reduce\" a value it cannot take: the setting "
      "\"DRS settings/MaskResults\" is \"maybe\", which is no yes/no value"},
     {}},
    {"script: a scheme's yes/no setting \"maybe\"", Road::Script, withScheme({}),
     "t.action(3).setSetting('DRS settings', {'MaskResults': 'maybe'})", 255,
     {"StepFailed: The step \"Reduce\" failed: The setting \"DRS settings/MaskResults\" is \"maybe\", which is no yes/no value"},
     {}},
    {"file: a scheme's number \"1,5\"", Road::File, withScheme({{"MaskCutoff", "1,5"}}), {}, 255,
     {"The setting \"DRS settings/MaskCutoff\" is \"1,5\", which is no number."}, {}},
    {"override: a scheme's number \"1,5\"", Road::Override, withScheme({}), "Reduce/DRS settings/MaskCutoff=1,5", 255,
     {"the setting \"DRS settings/MaskCutoff\" is \"1,5\", which is no number."}, {}},
    {"script: a scheme's number \"1,5\"", Road::Script, withScheme({}),
     "t.action(3).setSetting('DRS settings', {'MaskCutoff': '1,5'})", 255,
     {"The setting \"DRS settings/MaskCutoff\" is \"1,5\", which is no number."}, {}},
    {"file: \"Setting\" for \"Settings\"", Road::File,
     [](Steps& s) { s.log.insert("Setting", s.log.take("Settings")); }, {}, 255,
     {"The step \"Log\" failed: The step has no \"Settings\": its settings are under \"Setting\", which no step reads."},
     {}},
};

INSTANTIATE_TEST_SUITE_P(EveryRoad, TemplateWords, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return "row" + std::to_string(info.index); });

} // namespace
