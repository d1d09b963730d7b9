// The words a step is given, on each road that gives them (a template file, a script's setSetting,
// a command line's text), for every step kind: yes/no settings read the same words the same way and
// refuse any other, the editor shows what the step reads, keys no step of the kind has are named, and a
// step's run shows only its own message.
#include "editortest.h"

#include "editors/ptwidgeteditors.h"
#include "processingtemplate.h"
#include "pteditor.h"

#include "helpers/settingreader.h"

#include "log/log.h"
#include "log/logentry.h"
#include "sessionmanager.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

namespace {

// Every kind the Templates page offers.
QList<int> kinds()
{
    QList<int> k;
    for (const PTAction::Type type : PTAction::typeDescriptions().keys()) k << type;
    return k;
}

// A template file of one step of the kind whose settings are `settings`, read as the page reads it.
QSharedPointer<PTAction> readStep(const QString& file, int kind, const QJsonObject& settings,
                                  std::unique_ptr<ProcessingTemplate>& holder)
{
    const QJsonObject step{{"Name", "step"}, {"Type", PTAction::typeAsString(kind)}, {"Settings", settings}};
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QJsonDocument(QJsonObject{{"Actions", QJsonArray{step}}}).toJson());
    f.close();
    holder = std::make_unique<ProcessingTemplate>(Session().data());
    holder->read(file);
    return holder->n_actions() == 1 ? holder->action(0) : QSharedPointer<PTAction>();
}

// What the step's editor shows for the key: its last report of it.
QVariant shown(const QSharedPointer<PTAction>& step, const QString& key)
{
    auto* editor = qobject_cast<PTEditorWidget*>(step->settingsWidget());
    if (!editor) return QVariant();
    tpltest::Reports reports(editor);
    editor->emitSettings();
    return reports.last().value(key);
}

class StepWords : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { tpltest::findPluginsOnce(); }
    void SetUp() override
    {
        PTWidgetEditors::install();
        QSettings().setValue("PythonEnabled", true);
    }
    QTemporaryDir dir;
};

TEST_F(StepWords, EveryYesNoSettingReadsTheSameWordsOnEveryRoadAndRefusesAnyOther)
{
    // 1 true, 0 false, -1 no yes/no value.
    const struct
    {
        QJsonValue word;
        int reads;
    } words[] = {
        {true, 1},    {"true", 1},  {"Yes", 1},    {" on ", 1}, {"1", 1},     {1, 1},
        {false, 0},   {"false", 0}, {"NO", 0},     {"off", 0},  {"0", 0},     {0, 0},
        {"maybe", -1}, {"", -1},    {2, -1},       {"nope", -1}, {QJsonArray{true}, -1},
    };
    int fields = 0;
    for (const int kind : kinds()) {
        for (const PTEditorField& f : PTEditors::layout(kind).fields) {
            if (f.kind != PTEditorField::Bool) continue;
            ++fields;
            for (const auto& w : words) {
                const QString trace = QStringLiteral("%1 \"%2\" = %3")
                                          .arg(PTAction::typeAsString(kind), f.key,
                                               QString::fromUtf8(QJsonDocument(QJsonArray{w.word}).toJson(QJsonDocument::Compact)));
                SCOPED_TRACE(trace.toStdString());
                const auto expectRead = [&](const QSharedPointer<PTAction>& step, const char* road, bool editorShows) {
                    const QVariant read = step->settings().value(f.key);
                    if (w.reads < 0) {
                        EXPECT_TRUE(step->refusedValue(f.key).contains(QStringLiteral("the setting \"%1\"").arg(f.key),
                                                                       Qt::CaseInsensitive))
                            << road << ": " << step->refusedValue(f.key).toStdString();
                        EXPECT_TRUE(step->unknownChoiceMessage().contains(f.key)) << road;
                    } else {
                        EXPECT_TRUE(step->refusedValue(f.key).isEmpty()) << road << ": " << step->refusedValue(f.key).toStdString();
                        EXPECT_EQ(read.userType(), int(QMetaType::Bool)) << road;
                        EXPECT_EQ(read.toBool(), w.reads == 1) << road;
                    }
                    // The editor shows what the step reads; a refused word shows as unchecked.
                    if (editorShows) {
                        EXPECT_EQ(shown(step, f.key), QVariant(w.reads == 1)) << road;
                    }
                };
                std::unique_ptr<ProcessingTemplate> holder;
                expectRead(readStep(dir.filePath("step.tpl"), kind, QJsonObject{{f.key, w.word}}, holder), "file", true);
                const QSharedPointer<PTAction> scripted = ProcessingTemplate::createAction(kind, "step");
                scripted->setSetting(f.key, w.word.toVariant());
                // One setting set changes the map, not the editor.
                expectRead(scripted, "setSetting", false);
                const QSharedPointer<PTAction> whole = ProcessingTemplate::createAction(kind, "step");
                whole->setSettings({{f.key, w.word.toVariant()}});
                expectRead(whole, "setSettings", true);
                if (w.word.isString()) {
                    QString refusal;
                    const QVariant value = whole->valueFromText(f.key, w.word.toString(), &refusal);
                    if (w.reads < 0) {
                        EXPECT_TRUE(refusal.contains(QStringLiteral("\"%1\" is \"%2\"").arg(f.key, w.word.toString())))
                            << "text: " << refusal.toStdString();
                    } else {
                        EXPECT_TRUE(refusal.isEmpty()) << "text: " << refusal.toStdString();
                        EXPECT_EQ(value, QVariant(w.reads == 1)) << "text";
                    }
                }
            }
        }
    }
    // The yes/no settings of the import, export, selection, internal-standard, pause, QA/QC and log steps.
    EXPECT_EQ(fields, 49);
}

TEST_F(StepWords, EveryNumberSettingReadsANumberOnEveryRoadAndRefusesAnyOtherValue)
{
    // 1 lies in the range of every number setting; the refused values are each a way a number is
    // written wrong (a unit, a decimal comma, a yes/no, nothing) or one no setting can have.
    const QJsonValue kNull = QJsonValue::Null;
    const struct
    {
        QJsonValue given;
        bool taken;
        const char* shown; // as the refusal quotes it
    } values[] = {
        {1, true, ""},        {"1", true, ""},       {" 1e0 ", true, ""},   {"2 s", false, "2 s"},
        {"1,5", false, "1,5"}, {"", false, ""},      {true, false, "true"}, {kNull, false, "null"},
        {"nan", false, "nan"}, {"inf", false, "inf"}, {"-inf", false, "-inf"}, {"1e308", false, "1e308"},
    };
    int fields = 0;
    for (const int kind : kinds()) {
        for (const PTEditorField& f : PTEditors::layout(kind).fields) {
            if (f.kind != PTEditorField::Double && f.kind != PTEditorField::Int) continue;
            ++fields;
            // Beyond each end of the range, as numbers and as texts.
            std::vector<std::pair<QJsonValue, QString>> outside{{f.max + 1, "outside its range"}, {f.min - 1, "outside its range"}};
            for (const auto& v : values) {
                const QString trace = QStringLiteral("%1 \"%2\" = %3")
                                          .arg(PTAction::typeAsString(kind), f.key,
                                               QString::fromUtf8(QJsonDocument(QJsonArray{v.given}).toJson(QJsonDocument::Compact)));
                SCOPED_TRACE(trace.toStdString());
                const auto expectRead = [&](const QSharedPointer<PTAction>& step, const char* road) {
                    ASSERT_TRUE(step) << road;
                    if (v.taken) {
                        EXPECT_TRUE(step->refusedValue(f.key).isEmpty()) << road << ": " << step->refusedValue(f.key).toStdString();
                        EXPECT_EQ(step->settings().value(f.key).toDouble(), 1.0) << road;
                        return;
                    }
                    const QString refusal = step->refusedValue(f.key);
                    EXPECT_TRUE(refusal.contains(QStringLiteral("\"%1\" is \"%2\"").arg(f.key, QString::fromLatin1(v.shown))) ||
                                refusal.contains(QStringLiteral("\"%1\" is %2, outside its range").arg(f.key, QString::fromLatin1(v.shown))))
                        << road << ": " << refusal.toStdString();
                    EXPECT_TRUE(step->unknownChoiceMessage().contains(f.key)) << road;
                };
                std::unique_ptr<ProcessingTemplate> holder;
                expectRead(readStep(dir.filePath("step.tpl"), kind, QJsonObject{{f.key, v.given}}, holder), "file");
                const QSharedPointer<PTAction> scripted = ProcessingTemplate::createAction(kind, "step");
                scripted->setSetting(f.key, v.given.toVariant());
                expectRead(scripted, "setSetting");
                const QSharedPointer<PTAction> whole = ProcessingTemplate::createAction(kind, "step");
                whole->setSettings({{f.key, v.given.toVariant()}});
                expectRead(whole, "setSettings");
                // The command line's road: the text read as a number, then the value set and checked.
                if (v.given.isString()) {
                    const QSharedPointer<PTAction> step = ProcessingTemplate::createAction(kind, "step");
                    QString refusal;
                    const QVariant value = step->valueFromText(f.key, v.given.toString(), &refusal);
                    if (refusal.isEmpty()) {
                        step->setSetting(f.key, value);
                        refusal = step->refusedValue(f.key);
                    }
                    EXPECT_EQ(refusal.isEmpty(), v.taken) << "text: " << refusal.toStdString();
                    if (!v.taken) {
                        EXPECT_TRUE(refusal.contains(QStringLiteral("\"%1\"").arg(f.key))) << refusal.toStdString();
                    }
                }
            }
            for (const auto& [value, why] : outside) {
                SCOPED_TRACE(QStringLiteral("%1 \"%2\" = %3").arg(PTAction::typeAsString(kind), f.key).arg(value.toDouble()).toStdString());
                std::unique_ptr<ProcessingTemplate> holder;
                const QSharedPointer<PTAction> step = readStep(dir.filePath("step.tpl"), kind, QJsonObject{{f.key, value}}, holder);
                ASSERT_TRUE(step);
                const QString range = QStringLiteral("outside its range %1 to %2").arg(f.min).arg(f.max);
                EXPECT_TRUE(step->refusedValue(f.key).contains(range)) << step->refusedValue(f.key).toStdString();
                // Never read as the nearest end of the range.
                const QSharedPointer<PTAction> scripted = ProcessingTemplate::createAction(kind, "step");
                scripted->setSetting(f.key, std::numeric_limits<double>::quiet_NaN());
                EXPECT_TRUE(scripted->refusedValue(f.key).contains(QStringLiteral("\"%1\" is \"nan\"").arg(f.key)))
                    << scripted->refusedValue(f.key).toStdString();
            }
        }
    }
    // Offset; MatchCutoff, StartTrim, EndTrim, BaselineRevTrim, BaselineDuration; Start crop, Duration, End
    // crop, Min duration, Max duration; MaxGap; MinDuration.
    EXPECT_EQ(fields, 13);
}

TEST_F(StepWords, ValuesReadAsNumbersOnlyBySomeMethodsAreRefusedWhereTheyAreRead)
{
    const struct
    {
        const char* what;
        PTAction::Type kind;
        QJsonObject settings;
        const char* key;
        bool taken;
    } rows[] = {
        {"a channel's value above \"2,500\"", PTAction::MoveSelections,
         {{"Method", "Channel Value"}, {"Logic", "is greater than"}, {"MoveValue", "2,500"}}, "MoveValue", false},
        {"a channel's value above \"2500 ppm\"", PTAction::MoveSelections,
         {{"Method", "Channel Value"}, {"Logic", "is greater than"}, {"MoveValue", "2500 ppm"}}, "MoveValue", false},
        {"a channel's value above \"\"", PTAction::MoveSelections,
         {{"Method", "Channel Value"}, {"Logic", "is greater than"}, {"MoveValue", ""}}, "MoveValue", false},
        {"a channel's value above \"2500\"", PTAction::MoveSelections,
         {{"Method", "Channel Value"}, {"Logic", "is greater than"}, {"MoveValue", "2500"}}, "MoveValue", true},
        {"a channel's 2SE below 0.5", PTAction::MoveSelections,
         {{"Method", "Channel 2SE"}, {"Logic", "is less than"}, {"MoveValue", 0.5}}, "MoveValue", true},
        {"a channel's value that is not NaN, no value", PTAction::MoveSelections,
         {{"Method", "Channel Value"}, {"Logic", "is not NaN"}, {"MoveValue", ""}}, "MoveValue", true},
        {"a property above \"abc\"", PTAction::MoveSelections,
         {{"Method", "Property Value"}, {"PropertyLogic", "is greater than"}, {"MoveValue", "abc"}}, "MoveValue", false},
        {"a property that contains a text, no value", PTAction::MoveSelections,
         {{"Method", "Property Value"}, {"PropertyLogic", "contains"}, {"MoveValue", "abc"}}, "MoveValue", true},
        {"a duration equal to \"abc\"", PTAction::MoveSelections,
         {{"Method", "Duration"}, {"PropertyLogic", "is equal to"}, {"MoveValue", "abc"}}, "MoveValue", false},
        {"one value for a group, \"abc\"", PTAction::LoadISValues,
         {{"Method", "Single value, selection group"}, {"Value", "abc"}}, "Value", false},
        {"one value for the session, \"nan\"", PTAction::LoadISValues,
         {{"Method", "Single value, entire session"}, {"Value", "nan"}}, "Value", false},
        {"one value for a group, \"40.04\"", PTAction::LoadISValues,
         {{"Method", "Single value, selection group"}, {"Value", "40.04"}}, "Value", true},
        {"one value for a group, 40.04", PTAction::LoadISValues,
         {{"Method", "Single value, selection group"}, {"Value", 40.04}}, "Value", true},
        {"values from a file, \"abc\" unused", PTAction::LoadISValues, {{"Method", "From file"}, {"Value", "abc"}}, "Value", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const QString key = QString::fromLatin1(row.key);
        const QString given = SettingReader::shown(row.settings.value(key).toVariant());
        const auto expectRead = [&](const QSharedPointer<PTAction>& step, const char* road) {
            const QString refusal = step->refusedValue(key);
            if (row.taken) {
                EXPECT_TRUE(refusal.isEmpty()) << road << ": " << refusal.toStdString();
                EXPECT_TRUE(step->unknownChoiceMessage().isEmpty()) << road;
            } else {
                EXPECT_EQ(refusal, QStringLiteral("The setting \"%1\" is \"%2\", which is no number.").arg(key, given)) << road;
                EXPECT_TRUE(step->unknownChoiceMessage().contains(refusal.chopped(1))) << road;
            }
        };
        std::unique_ptr<ProcessingTemplate> holder;
        expectRead(readStep(dir.filePath("step.tpl"), row.kind, row.settings, holder), "file");
        const QSharedPointer<PTAction> scripted = ProcessingTemplate::createAction(row.kind, "step");
        for (auto it = row.settings.constBegin(); it != row.settings.constEnd(); ++it) scripted->setSetting(it.key(), it->toVariant());
        expectRead(scripted, "setSetting");
        // The command line's road: the value given last, as a text, on the file's other settings.
        QJsonObject others = row.settings;
        others.remove(key);
        const QSharedPointer<PTAction> overridden = readStep(dir.filePath("other.tpl"), row.kind, others, holder);
        QString refusal;
        const QVariant value = overridden->valueFromText(key, given, &refusal);
        EXPECT_TRUE(refusal.isEmpty()) << refusal.toStdString();
        overridden->setSetting(key, value);
        expectRead(overridden, "text");
    }
}

TEST_F(StepWords, ACalculatorsConfigIsReadToItsLastKey)
{
    const QJsonObject row{{"name", "Double"}, {"expression", "TotalBeam * 2"}, {"type", 2}};
    const struct
    {
        const char* what;
        QJsonValue config;
        const char* refused;  // before the run: a value the step cannot take
        const char* unknown;  // named when read, the run ends with warnings
        const char* nothing;  // the run fails: nothing to calculate
    } rows[] = {
        {"one calculation", QJsonObject{{"calculations", QJsonArray{row}}}, "", "", ""},
        {"\"calculation\" for \"calculations\"", QJsonObject{{"calculation", QJsonArray{row}}}, "",
         "\"Config/calculation\" (did you mean \"Config/calculations\"?)",
         "The setting \"Config\" holds no \"calculations\": the step has nothing to calculate."},
        // A calculator without rows yet, as the editor makes it.
        {"an empty list", QJsonObject{{"calculations", QJsonArray{}}}, "", "", ""},
        {"no calculations", QJsonObject{}, "", "", "The setting \"Config\" holds no \"calculations\": the step has nothing to calculate."},
        {"a calculation's misspelt key", QJsonObject{{"calculations", QJsonArray{QJsonObject{{"nmae", "A"}, {"expression", "1"}}}}},
         "", "\"Config/calculations/1/nmae\" (did you mean \"Config/calculations/1/name\"?)", ""},
        {"a comment beside the calculations", QJsonObject{{"calculations", QJsonArray{row}}, {"Comment", "x"}}, "",
         "\"Config/Comment\"", ""},
        {"no list", QJsonObject{{"calculations", "TotalBeam * 2"}}, "the setting \"Config/calculations\" is \"TotalBeam * 2\", which is no list", "", ""},
        {"a calculation that is a text", QJsonObject{{"calculations", QJsonArray{"TotalBeam * 2"}}},
         "the setting \"Config/calculations/1\" is \"TotalBeam * 2\", which is no set of settings", "", ""},
        // A type is one of the three words or its value; none other makes an output channel in silence.
        {"a type in another case", QJsonObject{{"calculations", QJsonArray{QJsonObject{{"name", "A"}, {"expression", "1"}, {"type", "input"}}}}},
         "the setting \"Config/calculations/1/type\" is \"input\", which is none of its choices", "", ""},
        {"a misspelt type", QJsonObject{{"calculations", QJsonArray{QJsonObject{{"name", "A"}, {"expression", "1"}, {"type", "Outptu"}}}}},
         "the setting \"Config/calculations/1/type\" is \"Outptu\", which is none of its choices", "", ""},
        {"a type that is no type's value", QJsonObject{{"calculations", QJsonArray{QJsonObject{{"name", "A"}, {"expression", "1"}, {"type", 3}}}}},
         "the setting \"Config/calculations/1/type\" is \"3\", which is none of its choices", "", ""},
        {"no map", QJsonValue("TotalBeam * 2"), "the setting \"Config\" is \"TotalBeam * 2\", which is no set of settings", "", ""},
    };
    for (const auto& c : rows) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<ProcessingTemplate> holder;
        const QSharedPointer<PTAction> fromFile = readStep(dir.filePath("calc.tpl"), PTAction::Calculator, {{"Config", c.config}}, holder);
        const QSharedPointer<PTAction> scripted = ProcessingTemplate::createAction(PTAction::Calculator, "step");
        scripted->setSetting("Config", c.config.toVariant());
        for (const auto& step : {fromFile, scripted}) {
            const QString refused = QString::fromUtf8(c.refused);
            if (refused.isEmpty())
                EXPECT_EQ(step->unknownChoiceMessage(), QString());
            else
                EXPECT_TRUE(step->refusedValue("Config").contains(refused, Qt::CaseInsensitive)) << step->refusedValue("Config").toStdString();
            const QString unknown = QString::fromUtf8(c.unknown);
            if (unknown.isEmpty())
                EXPECT_EQ(step->unknownSettingsMessage(), QString());
            else
                EXPECT_TRUE(step->unknownSettingsMessage().contains(unknown)) << step->unknownSettingsMessage().toStdString();
            if (!refused.isEmpty()) continue;
            // Run on an empty session: a calculation runs (and makes nothing of a missing channel) or
            // the step fails for having nothing to calculate.
            ProcessingTemplate t(Session().data());
            t.appendAction(step);
            t.run();
            if (*c.nothing) {
                EXPECT_EQ(step->status(), PTAction::Failed);
                EXPECT_TRUE(step->statusMessage().startsWith(QString::fromUtf8(c.nothing))) << step->statusMessage().toStdString();
            } else {
                EXPECT_NE(step->status(), PTAction::Failed) << step->statusMessage().toStdString();
            }
        }
    }
}

TEST_F(StepWords, AStepsFileObjectHoldsOnlyItsOwnKeys)
{
    const QJsonObject settings{{"Code Source", "Code"}, {"Code", "x = 1"}};
    const struct
    {
        const char* what;
        QJsonObject step;
        const char* unknown;
        bool runs;
    } rows[] = {
        {"a comment beside the settings", {{"Name", "step"}, {"Type", "Python"}, {"Settings", settings}, {"Comment", "x"}},
         "The key \"Comment\" beside the step's \"Name\", \"Type\" and \"Settings\" is unknown and is not used.", true},
        {"\"Setting\" for \"Settings\"", {{"Name", "step"}, {"Type", "Python"}, {"Setting", settings}},
         "The key \"Setting\" (did you mean \"Settings\"?) beside", false},
        {"a module's settings beside a step of another kind",
         {{"Name", "step"}, {"Type", "Python"}, {"Settings", settings}, {"Module settings", QJsonObject()}}, "\"Module settings\"", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        QFile f(dir.filePath("keys.tpl"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QJsonDocument(QJsonObject{{"Actions", QJsonArray{row.step}}}).toJson());
        f.close();
        ProcessingTemplate t(Session().data());
        t.read(dir.filePath("keys.tpl"));
        ASSERT_EQ(t.n_actions(), 1);
        const QSharedPointer<PTAction> step = t.action(0);
        EXPECT_TRUE(step->unknownSettingsMessage().contains(QString::fromUtf8(row.unknown))) << step->unknownSettingsMessage().toStdString();
        t.run();
        if (row.runs) {
            EXPECT_EQ(step->status(), PTAction::DoneWithWarnings);
            EXPECT_TRUE(step->statusMessage().contains(QString::fromUtf8(row.unknown))) << step->statusMessage().toStdString();
        } else {
            EXPECT_EQ(step->status(), PTAction::Failed);
            EXPECT_TRUE(step->statusMessage().startsWith("The step has no \"Settings\": its settings are under \"Setting\""))
                << step->statusMessage().toStdString();
        }
    }
}

TEST_F(StepWords, AValueAStepCannotTakeStopsTheRunBeforeAnyStepRuns)
{
    // A Python step that would run first, then a selections step whose "Min duration" is a word.
    const QJsonArray steps{
        QJsonObject{{"Name", "First"}, {"Type", "Python"}, {"Settings", QJsonObject{{"Code Source", "Code"}, {"Code", "x = 1"}}}},
        QJsonObject{{"Name", "Spots"}, {"Type", "CreateSelections"}, {"Settings", QJsonObject{{"Min duration", "30 s"}}}}};
    QFile f(dir.filePath("two.tpl"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(QJsonObject{{"Actions", steps}}).toJson());
    f.close();
    ProcessingTemplate t(Session().data());
    t.read(dir.filePath("two.tpl"));
    t.run();
    EXPECT_EQ(t.action(0)->status(), PTAction::Ready);
    EXPECT_EQ(t.action(1)->status(), PTAction::Failed);
    EXPECT_EQ(t.action(1)->statusMessage(), "The setting \"Min duration\" is \"30 s\", which is no number.");
}

TEST_F(StepWords, KeysNoStepOfTheKindHasAreNamedWhenReadAndLeaveTheRunWithWarnings)
{
    for (const int kind : kinds()) {
        SCOPED_TRACE(PTAction::typeAsString(kind).toStdString());
        // Every key the kind's editor reports, or a new step of it writes, is one the kind has.
        const QStringList known = PTEditors::settingKeys(kind);
        const QSharedPointer<PTAction> fresh = ProcessingTemplate::createAction(kind, "step");
        auto* editor = qobject_cast<PTEditorWidget*>(fresh->settingsWidget());
        ASSERT_NE(editor, nullptr);
        for (const QString& key : editor->reportedKeys()) EXPECT_TRUE(known.contains(key)) << key.toStdString();
        QJsonObject written;
        fresh->write(written);
        for (const QString& key : written.value("Settings").toObject().keys())
            EXPECT_TRUE(known.contains(key)) << key.toStdString();
        EXPECT_TRUE(fresh->unknownSettings().isEmpty());

        // A misspelt key is named as the file is read, with the key it differs from only in case.
        const QString misspelt = known.first().toUpper() == known.first() ? known.first().toLower() : known.first().toUpper();
        const int before = int(OvLog().messageCount());
        std::unique_ptr<ProcessingTemplate> holder;
        const QSharedPointer<PTAction> step =
            readStep(dir.filePath("unknown.tpl"), kind, QJsonObject{{misspelt, 1}, {"Colour", "red"}}, holder);
        ASSERT_TRUE(step);
        QStringList unknown = step->unknownSettings();
        unknown.sort();
        QStringList expected{"Colour", misspelt};
        expected.sort();
        EXPECT_EQ(unknown, expected);
        QStringList warnings;
        const auto entries = OvLog().entries();
        for (int i = before; i < entries.size(); ++i)
            if (entries.at(i)->type() == LogEntry::Warning) warnings << entries.at(i)->message();
        ASSERT_EQ(warnings.size(), 1) << warnings.join('\n').toStdString();
        for (const QString& part : {QStringLiteral("The step \"step\" of the processing template %1").arg(dir.filePath("unknown.tpl")),
                                    QStringLiteral("\"%1\" (did you mean \"%2\"?)").arg(misspelt, known.first()),
                                    QStringLiteral("\"Colour\""), QStringLiteral("not used")})
            EXPECT_TRUE(warnings.first().contains(part)) << warnings.first().toStdString() << "\n  lacks: " << part.toStdString();
    }

    // A step that ran to its end with such a key ends with warnings naming it; a Python step runs here.
    std::unique_ptr<ProcessingTemplate> holder;
    const QSharedPointer<PTAction> step =
        readStep(dir.filePath("python.tpl"), PTAction::Python, QJsonObject{{"Code Source", "Code"}, {"Code", "x = 1"}, {"code", "y"}}, holder);
    holder->run();
    EXPECT_EQ(step->status(), PTAction::DoneWithWarnings);
    EXPECT_EQ(step->statusMessage(),
              "The setting \"code\" (did you mean \"Code\"?) is unknown to a step of the kind Python and is not used.");
}

TEST_F(StepWords, ARunShowsOnlyItsOwnMessage)
{
    // Each kind run after a failure that left its message: whatever the run ends with, the message of
    // the earlier failure is not it.
    tpltest::DialogScript dialogs;
    for (const int kind : kinds()) {
        SCOPED_TRACE(PTAction::typeAsString(kind).toStdString());
        const QSharedPointer<PTAction> step = ProcessingTemplate::createAction(kind, "step");
        step->setStatus(PTAction::Failed, QStringLiteral("the earlier failure"));
        ProcessingTemplate t(Session().data());
        t.appendAction(step);
        t.run();
        EXPECT_NE(step->statusMessage(), QStringLiteral("the earlier failure")) << step->status();
    }
    // A Python step that failed and then, mended, ran: Done with no message.
    const QSharedPointer<PTAction> python = ProcessingTemplate::createAction(PTAction::Python, "step");
    python->setSettings({{"Code Source", "Code"}, {"Code", "1/0"}});
    ProcessingTemplate t(Session().data());
    t.appendAction(python);
    t.run();
    ASSERT_EQ(python->status(), PTAction::Failed);
    EXPECT_TRUE(python->statusMessage().contains("ZeroDivisionError")) << python->statusMessage().toStdString();
    python->setSetting("Code", "x = 1");
    t.run();
    EXPECT_EQ(python->status(), PTAction::Done);
    EXPECT_EQ(python->statusMessage(), QString());
}

} // namespace
