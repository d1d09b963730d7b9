// The words a step is given, on each road that gives them (a template file, a script's setSetting,
// a command line's text), for every step kind: yes/no settings read the same words the same way and
// refuse any other, the editor shows what the step reads, keys no step of the kind has are named, and a
// step's run shows only its own message.
#include "editortest.h"

#include "editors/ptwidgeteditors.h"
#include "processingtemplate.h"
#include "pteditor.h"

#include "log/log.h"
#include "log/logentry.h"
#include "sessionmanager.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
