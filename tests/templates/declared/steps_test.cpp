// The settings of every kind of template step, as the step's editor lays them out (PTEditors::layout),
// each read as a declaration of its kind (a yes/no field as a yes/no setting, a number field with its
// range, a fixed list with its items, a text field as a text, the calculator's "Config" by
// calculations::declaration), and the export options an export step hands to its exporter
// (ExportOptions::declarations()): every value of another kind, every choice in another case or as a
// number, every number outside the range is refused naming the step, the key and the value, in the
// template file (the run stops before any step runs) and from ostrel.pt (a script's setSetting, then
// run()); every value the declaration takes is taken. The tables are made from the layouts and the
// declarations: a new field or step kind is tried as soon as it is laid out.

#include "declaredtables.h"

#include "editors/calculation.h"
#include "exporter/exportoptions.h"
#include "plugins/pluginmanager.h"
#include "processingtemplate.h"
#include "ptaction.h"
#include "pteditor.h"
#include "ptpython.h"
#include "ptrunner.h"
#include "sessionmanager.h"
#include "settingcases.h"
#include "testenv.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace declared;

namespace {

struct Given
{
    int type;
    QString key;
    QString what;
    QVariant value;
};

QString typeName(int type)
{
    return PTAction::typeAsString(type);
}

// A step of the kind named by its kind, holding these settings.
QJsonObject stepOfType(int type, const QVariantMap& settings)
{
    return QJsonObject{{"Name", typeName(type)}, {"Type", typeName(type)}, {"Settings", QJsonObject::fromVariantMap(settings)}};
}

class DeclaredStepSettings : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        freshSession();
        Plugins().findPlugins();
        registerProcessingTemplatesWithPython();
    }

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        freshSession();
    }

    QString path(const QString& file) const { return m_dir.filePath(file); }

    QSharedPointer<PTAction> readStep(int type, const QVariantMap& settings)
    {
        m_template = std::make_unique<ProcessingTemplate>(Session().data());
        m_template->read(writeSteps(path("one.tpl"), {stepOfType(type, settings)}));
        return m_template->action(0);
    }

    // Every refused case of every setting, and of the export options an export to a file reads.
    static QList<Given> refusedCases()
    {
        QList<Given> cases;
        for (const StepSetting& s : stepSettings())
            for (const settingcases::Case& c : settingcases::refused(s.declared))
                if (!stepTakes(s, c)) cases << Given{s.type, s.declared.key(), c.what, c.value};
        return cases;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<ProcessingTemplate> m_template;
};

// An export to a file: the options are the step's settings.
QVariantMap toFile(const QVariantMap& more)
{
    QVariantMap s{{"method", "File"}};
    for (auto it = more.constBegin(); it != more.constEnd(); ++it) s.insert(it.key(), it.value());
    return s;
}

} // namespace

TEST_F(DeclaredStepSettings, EveryValueAStepsSettingCannotTakeIsRefusedInATemplateFileBeforeAnyStepRuns)
{
    const QList<Given> cases = refusedCases();
    EXPECT_GT(cases.size(), 500);
    QSet<int> kinds;
    QMap<int, QMap<QString, QList<Given>>> byStep;
    for (const Given& g : cases) {
        SCOPED_TRACE(QStringLiteral("%1 \"%2\": %3 (%4)").arg(typeName(g.type), g.key, g.what, settingcases::shown(g.value)).toStdString());
        kinds.insert(g.type);
        byStep[g.type][g.key] << g;
        const QSharedPointer<PTAction> step = readStep(g.type, {{g.key, g.value}});
        const QString said = step->unknownChoiceMessage();
        EXPECT_TRUE(names(said, g.key, g.value)) << said.toStdString();
        EXPECT_TRUE(names(step->refusedValue(g.key), g.key, g.value)) << step->refusedValue(g.key).toStdString();
    }
    // Every kind with settings of its own is tried.
    for (int type : {PTAction::ImportMS, PTAction::ImportLaserLog, PTAction::Export, PTAction::AutoSelections,
                     PTAction::CreateSelections, PTAction::MoveSelections, PTAction::LinkSelections, PTAction::AdjustSelections,
                     PTAction::AddSelectionProperties, PTAction::LoadISValues, PTAction::RunDRS, PTAction::Pause,
                     PTAction::Python, PTAction::QAQC, PTAction::SaveLog, PTAction::SaveSession, PTAction::Calculator,
                     PTAction::Database})
        EXPECT_TRUE(kinds.contains(type)) << typeName(type).toStdString();
    // The runs: every step kind in turn, each of its settings given one of its refused values at once,
    // after a step that saves the log: the run fails at the step before any step ran, naming each.
    for (auto step = byStep.constBegin(); step != byStep.constEnd(); ++step)
        for (int round = 0;; ++round) {
            QVariantMap given;
            for (auto it = step->constBegin(); it != step->constEnd(); ++it)
                if (round < it->size()) given.insert(it.key(), it->at(round).value);
            if (given.isEmpty()) break;
            SCOPED_TRACE(QStringLiteral("%1, round %2").arg(typeName(step.key())).arg(round).toStdString());
            const QString file = writeSteps(path("refused.tpl"), {markerStep(path("log")), stepOfType(step.key(), given)});
            QString error;
            ptrunner::RunProgress progress;
            EXPECT_FALSE(ptrunner::runTemplateFile(file, {}, &error, nullptr, &progress));
            EXPECT_TRUE(error.contains(QStringLiteral("The step \"%1\" failed").arg(typeName(step.key())))) << error.toStdString();
            for (auto it = given.constBegin(); it != given.constEnd(); ++it)
                EXPECT_TRUE(names(error, it.key(), it.value())) << it.key().toStdString() << " in " << error.toStdString();
            EXPECT_TRUE(progress.ended.isEmpty()) << progress.ended.join(", ").toStdString();
            EXPECT_FALSE(QFileInfo::exists(path("log.csv"))) << "the step before the refused one ran";
        }
}

TEST_F(DeclaredStepSettings, EveryValueAStepsSettingCannotTakeIsRefusedFromOstrelPt)
{
    const QList<Given> cases = refusedCases();
    // One template per kind: the log step, then the kind's step as its editor makes it.
    QMap<int, QString> files;
    QVariantList given;
    for (const Given& g : cases) {
        if (!files.contains(g.type))
            files.insert(g.type, writeSteps(path(QStringLiteral("kind%1.tpl").arg(g.type)),
                                            {markerStep(path("log")), stepOfType(g.type, {})}));
        given << QVariant(QVariantList{files.value(g.type), g.key, g.value});
    }
    const QVariantList said = pythonOver(given,
                                         QStringLiteral("from ostrel.pt import PTPyInterface, StepFailed\n"
                                                        "result = []\n"
                                                        "for file, key, value in cases:\n"
                                                        "    t = PTPyInterface(file)\n"
                                                        "    t.action(1).setSetting(key, value)\n"
                                                        "    try:\n"
                                                        "        t.run()\n"
                                                        "        result.append('taken')\n"
                                                        "    except StepFailed as e:\n"
                                                        "        result.append('%s: %s' % (e.step, e))\n"
                                                        "    del t\n"),
                                         m_dir.path())
                                  .toList();
    ASSERT_EQ(said.size(), cases.size());
    for (int i = 0; i < cases.size(); ++i) {
        const Given& g = cases.at(i);
        SCOPED_TRACE(QStringLiteral("%1 \"%2\": %3 (%4)").arg(typeName(g.type), g.key, g.what, settingcases::shown(g.value)).toStdString());
        const QString text = said.at(i).toString();
        EXPECT_TRUE(text.startsWith(QStringLiteral("%1: The step \"%1\"").arg(typeName(g.type)))) << text.toStdString();
        EXPECT_TRUE(names(text, g.key, g.value)) << text.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(path("log.csv"))) << "a step before the refused one ran";
}

TEST_F(DeclaredStepSettings, EveryValueAStepsSettingTakesIsTaken)
{
    for (const StepSetting& s : stepSettings())
        for (const settingcases::Case& c : settingcases::taken(s.declared)) {
            SCOPED_TRACE(QStringLiteral("%1 \"%2\": %3").arg(typeName(s.type), s.declared.key(), c.what).toStdString());
            // A setting read with others (a single internal-standard value needs its "Value") may make
            // the step refuse another; never this one.
            const QSharedPointer<PTAction> step = readStep(s.type, {{s.declared.key(), c.value}});
            EXPECT_EQ(step->refusedValue(s.declared.key()).toStdString(), "");
            EXPECT_FALSE(step->unknownChoiceMessage().contains(QStringLiteral("\"%1\"").arg(s.declared.key())))
                << step->unknownChoiceMessage().toStdString();
            EXPECT_EQ(step->unknownSettingsMessage().toStdString(), "");
        }
}

TEST_F(DeclaredStepSettings, EveryMisspeltKeyOfAStepIsNamedWithTheKeyMeant)
{
    for (int type = 0; type < PTAction::Undefined; ++type) {
        const QStringList keys = PTEditors::settingKeys(type);
        if (keys.isEmpty()) continue;
        SCOPED_TRACE(typeName(type).toStdString());
        QVariantMap given;
        QStringList expected, alone;
        for (const QString& key : keys) {
            const QString slip = settingcases::misspelt(key);
            if (keys.contains(slip)) continue;
            given.insert(slip, true);
            // A slip as near to another key ("medan": "median" or "mean") names none.
            if (slipNearAnother(slip, key, keys))
                alone << QStringLiteral("\"%1\"").arg(slip);
            else
                expected << QStringLiteral("\"%1\" (did you mean \"%2\"?)").arg(slip, key);
        }
        const QString said = readStep(type, given)->unknownSettingsMessage();
        for (const QString& e : expected) EXPECT_TRUE(said.contains(e)) << e.toStdString() << " in " << said.toStdString();
        for (const QString& a : alone)
            EXPECT_TRUE(said.contains(a + QStringLiteral(",")) || said.contains(a + QStringLiteral(" and")) ||
                        said.contains(a + QStringLiteral(" are")) || said.contains(a + QStringLiteral(" is")))
                << a.toStdString() << " in " << said.toStdString();
        EXPECT_GT(expected.size(), alone.size());
    }
}

// An export to a file hands its settings to the exporter, which reads every export option through the
// options' one declaration: an option the editor does not show is no unknown setting, a value it
// refuses stops the run before any step runs, and the same holds for the options of a favourite.
TEST_F(DeclaredStepSettings, TheExportOptionsAreReadByTheirOneDeclarationInAnExportStep)
{
    QMap<QString, PTEditorField::Kind> shown;
    for (const PTEditorField& f : PTEditors::layout(PTAction::Export).fields) shown.insert(f.key, f.kind);
    int tried = 0;
    for (const SettingDeclaration& d : ExportOptions::declarations().all()) {
        SCOPED_TRACE(d.key().toStdString());
        // The step's own list offers the words its editor stores ("sorting" in English); the words of
        // the export page in other languages are the page's.
        const bool ownList = shown.value(d.key(), PTEditorField::Value) == PTEditorField::FixedList;
        for (const settingcases::Case& c : settingcases::taken(d)) {
            if (ownList) continue;
            SCOPED_TRACE(c.what.toStdString());
            const QSharedPointer<PTAction> step = readStep(PTAction::Export, toFile({{d.key(), c.value}}));
            EXPECT_EQ(step->unknownChoiceMessage().toStdString(), "");
            EXPECT_EQ(step->unknownSettingsMessage().toStdString(), "");
        }
        for (const settingcases::Case& c : settingcases::refused(d)) {
            SCOPED_TRACE(QStringLiteral("%1 (%2)").arg(c.what, settingcases::shown(c.value)).toStdString());
            // A text field the editor shows writes a number given as its text, which the exporter reads.
            if (shown.contains(d.key()) && stepTakes(StepSetting{PTAction::Export, d}, c)) continue;
            ++tried;
            const QString file = writeSteps(path("export.tpl"), {markerStep(path("log")),
                                                                 stepOfType(PTAction::Export, toFile({{d.key(), c.value}}))});
            QString error;
            EXPECT_FALSE(ptrunner::runTemplateFile(file, {}, &error));
            EXPECT_TRUE(names(error, d.key(), c.value)) << error.toStdString();
            // The same options in a favourite.
            const QVariantMap favourite{{"name", "Mine"}, {"type", 1}, {"config", QVariantMap{{"excel", true}, {d.key(), c.value}}}};
            const QSharedPointer<PTAction> step = readStep(PTAction::Export, {{"method", "Favorite"}, {"favoriteConfig", favourite}});
            EXPECT_TRUE(names(step->unknownChoiceMessage(), QStringLiteral("favoriteConfig/config/") + d.key(), c.value))
                << step->unknownChoiceMessage().toStdString();
        }
    }
    EXPECT_GT(tried, 200);
    EXPECT_FALSE(QFileInfo::exists(path("log.csv"))) << "a step before the refused one ran";
    // A key of a favourite that no export reads is named with the key meant.
    const QVariantMap favourite{{"name", "Mine"}, {"type", 1}, {"config", QVariantMap{{"excel", true}, {"groupz", "A"}}}};
    EXPECT_TRUE(readStep(PTAction::Export, {{"method", "Favorite"}, {"favoriteConfig", favourite}})
                    ->unknownSettingsMessage()
                    .contains("\"favoriteConfig/config/groupz\" (did you mean \"favoriteConfig/config/groups\"?)"));
}
