// Every step kind as the Templates page makes it, saved, and read back by the three roads a saved
// template takes: the page's Load, a script's ostrel.pt and the command line's --template. Each row
// builds a template on the page out of editors (the five real MassHunter exports imported by folder,
// spots found on the total beam, then the row's step: a kind with its editor's defaults, or the
// selection steps with each method and comparator). The saved file must read back to the same steps
// and run as the unsaved template runs: the same statuses and messages, the same selections and
// channels, and the exit status its outcome gives a batch run.
#include "editors/ptdialogs.h"
#include "editors/pteditorwidget.h"
#include "editors/ptwidgeteditors.h"
#include "page/processingtemplatelistmodel.h"
#include "page/ptlistview.h"
#include "page/templatewidget.h"
#include "processingtemplate.h"
#include "ptprompts.h"
#include "ptpython.h"

#include "datamanager/datamanager.h"
#include "plugins/pluginmanager.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "sessionmanager.h"
#include "testenv.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QProcess>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

QString sourcePath(const QString& relative)
{
    return QDir::cleanPath(ostreltest::sourceDir() + QLatin1Char('/') + relative);
}

QString exports()
{
    return sourcePath(QStringLiteral("../shared/testdata/outside/agilent/csv-2015"));
}

// What the user does in a step's editor once the step is added.
using Edit = std::function<void(QWidget* editor)>;

template <typename T>
T* child(QWidget* editor, const char* name)
{
    T* w = editor->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

Edit choose(const char* box, const char* item)
{
    return [=](QWidget* e) {
        if (auto* b = child<QComboBox>(e, box)) {
            EXPECT_TRUE(PTEditorWidget::selectStored(b, QString::fromUtf8(item))) << item;
        }
    };
}

Edit typeInto(const char* field, const char* text)
{
    return [=](QWidget* e) {
        QLineEdit* line = child<QLineEdit>(e, field);
        if (!line) return;
        line->clear();
        QTest::keyClicks(line, QString::fromUtf8(text));
    };
}

Edit typeGroup(const char* box, const char* text)
{
    return [=](QWidget* e) {
        auto* b = child<QComboBox>(e, box);
        if (!b) return;
        b->lineEdit()->clear();
        QTest::keyClicks(b->lineEdit(), QString::fromUtf8(text));
    };
}

Edit typeSeconds(const char* box, const char* text)
{
    return [=](QWidget* e) {
        auto* b = child<QDoubleSpinBox>(e, box);
        if (!b) return;
        b->selectAll();
        QTest::keyClicks(b, QString::fromUtf8(text));
        QTest::keyClick(b, Qt::Key_Enter);
    };
}

// "+" beside the criteria table: a new last row "TotalBeam", "GreaterThan", 0, no second value.
Edit addCriterion()
{
    return [](QWidget* e) {
        if (auto* b = child<QToolButton>(e, "addCriteriaButton")) QTest::mouseClick(b, Qt::LeftButton);
    };
}

// An edit of the last criterion's cell, as the table's editors commit it: column 1 the comparator
// chosen in its drop-down, column 2 the text typed into the value cell.
Edit criterionCell(int column, const char* value)
{
    return [=](QWidget* e) {
        auto* table = child<QTableView>(e, "criteriaTable");
        if (!table) return;
        QAbstractItemModel* m = table->model();
        ASSERT_GT(m->rowCount(), 0);
        // A choice of the comparator it already has changes nothing, as in the drop-down.
        m->setData(m->index(m->rowCount() - 1, column), QString::fromUtf8(value), Qt::EditRole);
    };
}

Edit all(std::initializer_list<Edit> edits)
{
    const std::vector<Edit> list(edits);
    return [list](QWidget* e) {
        for (const Edit& edit : list) edit(e);
    };
}

const Edit kDefaults = [](QWidget*) {};

// The dialogs of the page answered: names from a queue, every question No, every file choice from
// a queue (none: cancelled).
struct Answers
{
    QStringList names;
    QList<QStringList> files;
    Answers()
    {
        PTDialogs::setAnswerer([this](const PTDialogRequest& r) {
            PTDialogAnswer a;
            if (r.kind == PTDialogRequest::Text && !names.isEmpty()) a = PTDialogAnswer{true, names.takeFirst()};
            return a;
        });
        PTPrompts::setAnswerer([this](const PTFileRequest&) { return files.isEmpty() ? QStringList() : files.takeFirst(); });
    }
    ~Answers()
    {
        PTDialogs::setAnswerer({});
        PTPrompts::setAnswerer({});
    }
};

// Adds a step through the page's menu of new steps and makes the user's edits in its editor.
void addStep(TemplateWidget& page, Answers& answers, int kind, const QString& name, const Edit& edit)
{
    QAction* entry = nullptr;
    for (QAction* a : page.addMenu()->actions())
        if (a->text() == PTAction::typeDescriptions().value(PTAction::Type(kind))) entry = a;
    ASSERT_NE(entry, nullptr) << kind;
    answers.names << name;
    entry->trigger();
    ProcessingTemplate* t = page.processingTemplate();
    ASSERT_EQ(t->action(t->n_actions() - 1)->name(), name);
    QWidget* editor = t->action(t->n_actions() - 1)->settingsWidget();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->isVisible()) << name.toStdString() << ": the page shows the new step's editor";
    edit(editor);
    ostreltest::processEvents();
}

// Each step as the template file holds it, in the file's compact text (a number that is none is
// written as null on every road).
QStringList stepTexts(const ProcessingTemplate& t)
{
    QStringList texts;
    for (const auto& a : t.actions()) {
        QJsonObject o;
        a->write(o);
        texts << QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
    }
    return texts;
}

// How a run ended: each step's status and message, the selections of every group (times to the
// millisecond) and the channels, in the form the script below prints them.
QJsonObject outcome(const ProcessingTemplate& t)
{
    QJsonArray steps;
    for (const auto& a : t.actions()) steps.append(QJsonArray{int(a->status()), a->statusMessage()});
    QJsonObject groups;
    for (const auto& g : Session().data()->selectionGroups()) {
        QJsonArray selections;
        for (const auto& s : g->selections())
            selections.append(QJsonArray{s->name(), QString::number(s->startTimestamp(), 'f', 3),
                                         QString::number(s->endTimestamp(), 'f', 3)});
        groups.insert(g->name(), selections);
    }
    QStringList names;
    for (const auto& c : Session().data()->timeSeriesList(TimeSeriesData::tsInput | TimeSeriesData::tsIntermediate |
                                                          TimeSeriesData::tsOutput))
        names << c->name();
    names.sort();
    return {{"steps", steps}, {"groups", groups}, {"channels", QJsonArray::fromStringList(names)}};
}

const char* const kOutcomeScript =
    "import json\n"
    "from ostrel.pt import PTPyInterface, StepFailed\n"
    "t = PTPyInterface(r'%1')\n"
    "try:\n"
    "    t.run()\n"
    "except StepFailed:\n"
    "    pass\n"
    "steps = [[t.action(i).status(), t.action(i).statusMessage()] for i in range(t.actionCount())]\n"
    "groups = {g.name: [[s.name, '%.3f' % (s.midTimestamp - s.duration / 2), '%.3f' % (s.midTimestamp + s.duration / 2)]\n"
    "                   for s in g.selections()] for g in data.selectionGroupList()}\n"
    "print(json.dumps({'steps': steps, 'groups': groups, 'channels': sorted(data.timeSeriesNames())}))\n";

// The exit status a batch run of a template with these outcomes ends with.
// The status a batch run of the template gives where its steps end so: 255 at a failed step, else 2
// for a step with warnings or a Pause step the run reaches (it goes on past it, saying so), else 0.
int batchStatus(const QJsonObject& o, const ProcessingTemplate& t)
{
    int status = 0;
    const QJsonArray steps = o.value("steps").toArray();
    for (int i = 0; i < steps.size(); ++i) {
        if (steps.at(i).toArray().at(0).toInt() == PTAction::Failed) return 255;
        if (steps.at(i).toArray().at(0).toInt() == PTAction::DoneWithWarnings || t.action(i)->type() == PTAction::Pause)
            status = 2;
    }
    return status;
}

std::string shown(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Indented).toStdString();
}

struct Row
{
    const char* name;
    PTAction::Type kind;
    Edit edit;
};

void PrintTo(const Row& row, std::ostream* os)
{
    *os << row.name;
}

// The selection steps' rows: a group named and room for the exports' samples (each about 250 s
// long), then the method, or a criterion added with "+" and its comparator chosen (a value typed
// where it says so).
Edit createWith(const char* method, std::initializer_list<Edit> more = {})
{
    std::vector<Edit> edits{choose("methodComboBox", method), typeGroup("groupComboBox", "Picked"),
                            typeSeconds("maxDurationSpinBox", "1000")};
    edits.insert(edits.end(), more.begin(), more.end());
    return [edits](QWidget* e) {
        for (const Edit& edit : edits) edit(e);
    };
}

Edit channelCriterion(const char* comparator, const char* value = nullptr)
{
    std::vector<Edit> edits{addCriterion(), criterionCell(1, comparator)};
    if (value) edits.push_back(criterionCell(2, value));
    return [edits](QWidget* e) {
        for (const Edit& edit : edits) edit(e);
    };
}

const Row kRows[] = {
    // Every kind with what its editor shows when it is added.
    {"ImportMS", PTAction::ImportMS, kDefaults},
    {"ImportLaserLog", PTAction::ImportLaserLog, kDefaults},
    {"Export", PTAction::Export, kDefaults},
    {"AutoSelections", PTAction::AutoSelections, kDefaults},
    {"CreateSelections", PTAction::CreateSelections, kDefaults},
    {"MoveSelections", PTAction::MoveSelections, kDefaults},
    {"LinkSelections", PTAction::LinkSelections, kDefaults},
    {"AdjustSelections", PTAction::AdjustSelections, kDefaults},
    {"AddSelectionProperties", PTAction::AddSelectionProperties, kDefaults},
    {"LoadISValues", PTAction::LoadISValues, kDefaults},
    {"RunDRS", PTAction::RunDRS, kDefaults},
    {"Pause", PTAction::Pause, kDefaults},
    {"Python", PTAction::Python, kDefaults},
    {"QAQC", PTAction::QAQC, kDefaults},
    {"SaveLog", PTAction::SaveLog, kDefaults},
    {"SaveSession", PTAction::SaveSession, kDefaults},
    {"Calculator", PTAction::Calculator, kDefaults},
    {"Database", PTAction::Database, kDefaults},
    // Each QA/QC module chosen, its settings as its panel writes them (the schemes: below).
    {"QAQCSecondaryCheck", PTAction::QAQC, choose("moduleComboBox", "Secondary Check")},
    {"QAQCZScore", PTAction::QAQC, choose("moduleComboBox", "Z Score")},
    {"QAQCElementCheck", PTAction::QAQC, choose("moduleComboBox", "Element Check")},
    {"QAQCConcordiaAge", PTAction::QAQC, choose("moduleComboBox", "Concordia Age")},
    {"QAQCDiscordiaAge", PTAction::QAQC, choose("moduleComboBox", "Discordia Age")},
    // Create selections by each method, and from channel data with each comparator.
    {"CreateFromMassSpectrometerSamples", PTAction::CreateSelections, createWith("From Mass Spectrometer Sample")},
    {"CreateFromLaserLogSamples", PTAction::CreateSelections, createWith("From Laser Log Sample")},
    {"CreateGreaterThan", PTAction::CreateSelections, createWith("From Channel Data", {channelCriterion("GreaterThan")})},
    {"CreateLessThan", PTAction::CreateSelections, createWith("From Channel Data", {channelCriterion("LessThan")})},
    {"CreateInRange", PTAction::CreateSelections, createWith("From Channel Data", {channelCriterion("InRange")})},
    {"CreateNotInRange", PTAction::CreateSelections, createWith("From Channel Data", {channelCriterion("NotInRange")})},
    {"CreateEqualTo", PTAction::CreateSelections, createWith("From Channel Data", {channelCriterion("EqualTo")})},
    {"CreateNotEqualTo", PTAction::CreateSelections, createWith("From Channel Data", {channelCriterion("NotEqualTo")})},
    {"CreateInRangeTyped", PTAction::CreateSelections,
     createWith("From Channel Data", {channelCriterion("InRange", "1e5 to 1e9")})},
    {"CreateNotInRangeTyped", PTAction::CreateSelections,
     createWith("From Channel Data", {channelCriterion("NotInRange", "0 to 1e5")})},
    // Adjust the spots with each comparator.
    {"AdjustGreaterThan", PTAction::AdjustSelections, all({typeInto("groupLineEdit", "Spots"), channelCriterion("GreaterThan")})},
    {"AdjustLessThan", PTAction::AdjustSelections, all({typeInto("groupLineEdit", "Spots"), channelCriterion("LessThan")})},
    {"AdjustInRange", PTAction::AdjustSelections, all({typeInto("groupLineEdit", "Spots"), channelCriterion("InRange")})},
    {"AdjustNotInRange", PTAction::AdjustSelections, all({typeInto("groupLineEdit", "Spots"), channelCriterion("NotInRange")})},
    {"AdjustEqualTo", PTAction::AdjustSelections, all({typeInto("groupLineEdit", "Spots"), channelCriterion("EqualTo")})},
    {"AdjustNotEqualTo", PTAction::AdjustSelections, all({typeInto("groupLineEdit", "Spots"), channelCriterion("NotEqualTo")})},
    {"AdjustInRangeTyped", PTAction::AdjustSelections,
     all({typeInto("groupLineEdit", "Spots"), channelCriterion("InRange", "2e5 to 1e9")})},
};

class EditorSavedTemplate : public ::testing::TestWithParam<Row>
{
protected:
    static void SetUpTestSuite() { Plugins().findPlugins(); }

    void SetUp() override
    {
        if (!QDir(exports()).exists()) GTEST_SKIP() << "no outside test data at " << exports().toStdString();
        QSettings().setValue("Paths/ReferenceMaterialPath", sourcePath("src/resources/ReferenceMaterials"));
        QSettings().setValue("agilentDateFormat", "MMM dd yyyy hh mm ss");
        QSettings().setValue("firstAgilentLoad", true);
        QSettings().setValue("PythonEnabled", true);
        PTWidgetEditors::install();
        fresh();
    }

    static void fresh()
    {
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
    }

    // The template as the page runs it: prompts answered (by nobody), on this thread.
    static QJsonObject runOnPage(TemplateWidget& page)
    {
        fresh();
        page.runTemplate();
        EXPECT_TRUE(ostreltest::waitFor([&page] { return !page.processingTemplate()->isRunning(); }, 120000));
        ostreltest::processEvents();
        return outcome(*page.processingTemplate());
    }

    // The template as a script or a batch run runs it: no prompts, from its first step.
    static QJsonObject runWithoutPrompts(ProcessingTemplate& t)
    {
        fresh();
        t.setStartIndex(0);
        t.setEndIndex(-1);
        t.run();
        return outcome(t);
    }

    // ostrel4 in the folder with the arguments: exit status, standard output, standard error.
    static std::tuple<int, QByteArray, QByteArray> program(const QString& folder, const QStringList& arguments)
    {
        QTemporaryDir home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", home.path() + "/.config");
        env.insert("XDG_DATA_HOME", home.path() + "/.local/share");
        QProcess run;
        run.setProcessEnvironment(env);
        run.setWorkingDirectory(folder);
        run.start(QCoreApplication::applicationDirPath() + QStringLiteral("/ostrel4"),
                  arguments + QStringList{"--allow-template-code", "--settings",
                                          "agilentDateFormat:MMM dd yyyy hh mm ss;;firstAgilentLoad:true;;"
                                          "Paths/ReferenceMaterialPath:" + sourcePath("src/resources/ReferenceMaterials")});
        EXPECT_TRUE(run.waitForFinished(180000));
        return {run.exitCode(), run.readAllStandardOutput(), run.readAllStandardError()};
    }
};

TEST_P(EditorSavedTemplate, ReadsBackOnEveryRoadAndRunsAsTheUnsavedTemplate)
{
    const Row& row = GetParam();
    Answers answers;
    QTemporaryDir dir;
    TemplateWidget page;
    page.resize(1100, 700);
    page.show();
    addStep(page, answers, PTAction::ImportMS, "Import",
            all({choose("importType", "Folder"), typeInto("path", exports().toUtf8().constData())}));
    addStep(page, answers, PTAction::CreateSelections, "Spots",
            all({choose("methodComboBox", "From Channel Data"), typeGroup("groupComboBox", "Spots"), addCriterion(),
                 criterionCell(2, "1e5")}));
    addStep(page, answers, row.kind, "Step", row.edit);
    ProcessingTemplate* t = page.processingTemplate();
    ASSERT_EQ(t->n_actions(), 3);
    const QStringList unsaved = stepTexts(*t);

    const QJsonObject onPage = runOnPage(page);
    const QJsonObject unprompted = runWithoutPrompts(*t);
    // The spots the editor made are there whatever the row's step does: the exports hold spots above 1e5 counts.
    ASSERT_EQ(onPage.value("steps").toArray().at(1).toArray().at(0).toInt(), int(PTAction::Done)) << shown(onPage);

    const QString saved = dir.filePath("saved.tpl");
    answers.files << QStringList{saved};
    ASSERT_TRUE(page.saveTemplateAs());

    // ostrel.pt reads the same steps.
    {
        PTPyInterface script(saved);
        EXPECT_EQ(stepTexts(*script.processingTemplate()), unsaved)
            << stepTexts(*script.processingTemplate()).join('\n').toStdString() << "\nunsaved:\n" << unsaved.join('\n').toStdString();
    }
    // The page's Load gives the same steps, which run as the unsaved ones ran there.
    page.loadTemplate(saved);
    ASSERT_EQ(page.processingTemplate()->n_actions(), 3);
    EXPECT_EQ(stepTexts(*page.processingTemplate()), unsaved);
    // What the editors wrote is what the steps read: no value refused, no key unknown, at any depth.
    for (const auto& step : page.processingTemplate()->actions()) {
        EXPECT_EQ(step->unknownChoiceMessage(), QString()) << step->name().toStdString();
        EXPECT_EQ(step->unknownSettingsMessage(), QString()) << step->name().toStdString();
    }
    const QJsonObject loaded = runOnPage(page);
    EXPECT_EQ(loaded, onPage) << "loaded:\n" << shown(loaded) << "unsaved:\n" << shown(onPage);
    // The page after Load and Run of the template the criteria once made unreadable, its step shown.
    if (QLatin1String(row.name) == QLatin1String("CreateGreaterThan")) {
        page.listView()->setCurrentIndex(page.model()->index(2, 0));
        ostreltest::processEvents();
        QDir().mkpath(ostreltest::screenshotDir());
        EXPECT_TRUE(page.grab().save(ostreltest::screenshotDir() + QStringLiteral("/templatepage_saved_criteria_loaded_and_run.png")));
    }

    // A script's run, in a program of its own, ends as the unsaved template's run without prompts.
    const auto [scriptStatus, printed, scriptErrors] =
        program(dir.path(), {"--python", QString::fromLatin1(kOutcomeScript).arg(saved)});
    EXPECT_EQ(scriptStatus, 0) << scriptErrors.toStdString();
    const QJsonObject scripted = QJsonDocument::fromJson(printed).object();
    EXPECT_EQ(scripted, unprompted) << "ostrel.pt:\n" << shown(scripted) << "unsaved:\n" << shown(unprompted)
                                    << scriptErrors.toStdString();

    // The command line's run ends with the status that outcome gives, naming the step that failed and
    // what it said.
    const auto batch = program(dir.path(), {"--template", saved});
    const QByteArray errors = std::get<2>(batch);
    EXPECT_EQ(std::get<0>(batch), batchStatus(unprompted, *t)) << errors.toStdString() << shown(unprompted);
    const QJsonArray steps = unprompted.value("steps").toArray();
    for (int i = 0; i < steps.size(); ++i)
        if (steps.at(i).toArray().at(0).toInt() == PTAction::Failed) {
            EXPECT_TRUE(errors.contains("The step \"" + t->action(i)->name().toUtf8() + "\" failed")) << errors.toStdString();
            EXPECT_TRUE(errors.contains(steps.at(i).toArray().at(1).toString().toUtf8())) << errors.toStdString();
        }
}

TEST_F(EditorSavedTemplate, EverySchemeAndModuleChosenOnThePageIsSavedAsItsStepReadsIt)
{
    // The settings each scheme's and module's panel writes, as a fresh step of the page saves them, read
    // back by Load and by ostrel.pt with no value refused and no key unknown, and written again the same.
    const QStringList schemes{"Trace Elements", "Trace Elements Next", "Baseline Subtract", "Hf Isotopes",
                              "U-Pb Geochronology", "Kronvia UComPbine"};
    const QStringList modules{"Secondary Check", "Z Score", "Element Check", "Concordia Age", "Discordia Age"};
    Answers answers;
    QTemporaryDir dir;
    TemplateWidget page;
    page.resize(1100, 700);
    page.show();
    for (const QString& s : schemes)
        addStep(page, answers, PTAction::RunDRS, s, choose("drsComboBox", s.toUtf8().constData()));
    for (const QString& m : modules)
        addStep(page, answers, PTAction::QAQC, m, choose("moduleComboBox", m.toUtf8().constData()));
    const QStringList unsaved = stepTexts(*page.processingTemplate());
    // Each scheme step holds its scheme's settings (a module holds those its panel was given).
    for (int i = 0; i < schemes.size(); ++i) EXPECT_TRUE(unsaved.at(i).contains("\"DRS settings\":{\"")) << unsaved.at(i).toStdString();
    const QString saved = dir.filePath("plugins.tpl");
    answers.files << QStringList{saved};
    ASSERT_TRUE(page.saveTemplateAs());
    const auto expectReadAsWritten = [&unsaved](const ProcessingTemplate& t, const char* road) {
        for (const auto& step : t.actions()) {
            EXPECT_EQ(step->unknownChoiceMessage(), QString()) << road << " " << step->name().toStdString();
            EXPECT_EQ(step->unknownSettingsMessage(), QString()) << road << " " << step->name().toStdString();
        }
        EXPECT_EQ(stepTexts(t), unsaved) << road;
    };
    {
        PTPyInterface script(saved);
        expectReadAsWritten(*script.processingTemplate(), "ostrel.pt");
    }
    page.loadTemplate(saved);
    expectReadAsWritten(*page.processingTemplate(), "Load");
}

INSTANTIATE_TEST_SUITE_P(EveryEditor, EditorSavedTemplate, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

} // namespace
