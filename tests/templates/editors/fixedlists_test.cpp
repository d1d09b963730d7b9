// Fixed lists of the step editors, the widget editors of the application's thread against the
// headless editors that steps made on other threads get: a new step starts on the same item
// either way, and a stored text that names no item leaves the editor on its current item without
// either editor putting another item into the step's settings.
#include "editortest.h"

#include "actions/ptactions.h"
#include "editors/ptwidgeteditors.h"
#include "processingtemplate.h"
#include "pteditor.h"

#include "datamanager/datamanager.h"
#include "sessionmanager.h"

#include <QCoreApplication>
#include <QSharedPointer>

#include <gtest/gtest.h>

#include <thread>

namespace {

class StepEditorsFixedLists : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { tpltest::findPluginsOnce(); }
    void SetUp() override { PTWidgetEditors::install(); }
    void TearDown() override
    {
        DataManager* dm = Session().data();
        for (const auto& g : dm->selectionGroups()) dm->removeSelectionGroup(g);
    }

    // A step of this thread, with its widget editor.
    static QSharedPointer<PTAction> widgetStep(int type) { return ProcessingTemplate::createAction(type, "widget"); }

    // A step made on another thread, which gets the headless editor, then brought to this thread
    // (its editor lives here already), so both kinds of step are filled the same way.
    static QSharedPointer<PTAction> headlessStep(int type)
    {
        QSharedPointer<PTAction> step;
        std::thread maker([&] {
            step = ProcessingTemplate::createAction(type, "headless");
            if (step) step->moveToThread(QCoreApplication::instance()->thread());
        });
        maker.join();
        return step;
    }

    // What the editor shows under key: the headless editor's value, or what the widget editor
    // reports for it.
    static QVariant shown(const QSharedPointer<PTAction>& step, const QString& key)
    {
        if (auto* headless = qobject_cast<PTHeadlessEditor*>(step->editor())) return headless->value(key);
        tpltest::Reports reports(step->editor());
        QMetaObject::invokeMethod(step->editor(), "emitSettings", Qt::DirectConnection);
        return reports.last().value(key);
    }
};

// Every fixed list with items starts on the same item in both editors: a step made by a script off
// the application's thread runs with what the same step shows in the application.
TEST_F(StepEditorsFixedLists, ANewStepStartsOnTheSameItemInBothEditors)
{
    int compared = 0;
    for (int type = 0; type < PTAction::Undefined; ++type) {
        const auto widget = widgetStep(type);
        const auto headless = headlessStep(type);
        if (!widget || !headless) continue;
        ASSERT_NE(qobject_cast<PTEditorWidget*>(widget->editor()), nullptr) << type;
        ASSERT_NE(qobject_cast<PTHeadlessEditor*>(headless->editor()), nullptr) << type;
        for (const PTEditorField& f : PTEditors::layout(type).fields) {
            if (f.kind != PTEditorField::FixedList || f.items.isEmpty()) continue;
            EXPECT_EQ(shown(widget, f.key).toString().toStdString(), shown(headless, f.key).toString().toStdString())
                << PTAction::typeAsString(type).toStdString() << " " << f.key.toStdString();
            ++compared;
        }
    }
    // Import, laser log, export (3), auto selections, create (4) and move (3) selections, selection
    // properties, internal standards (2), Python and the session's naming mode.
    EXPECT_EQ(compared, 21);
}

// The current item is chosen first; then the step gets a map whose text for that list names no
// item (an unknown word, a shortening that fits several items, an empty text). The editor stays on
// the current item. The step keeps the stored text, except where the editor reports every key at
// the end of each filling (create and auto selections, selection properties): there it stores the
// item it shows. Either way, never an item other than the current one.
TEST_F(StepEditorsFixedLists, AStoredTextThatNamesNoItemLeavesTheCurrentItem)
{
    const struct {
        int type;
        const char* key;
        const char* current;
        const char* stored;
        bool editorReportsAtEnd;
    } cases[] = {
        {PTAction::ImportMS, "Import Type", "Folder", "Archive", false},
        {PTAction::ImportMS, "AlreadyLoaded", "Fail", "", false},
        {PTAction::ImportLaserLog, "SyncMethod", "Auto sync", "Timestamp match", false},
        {PTAction::ImportLaserLog, "PathMethod", "Look in import folder", "Ask", false},
        {PTAction::Export, "pythonSource", "Code", "Notebook", false},
        {PTAction::Export, "sorting", "by time", "by colour", false},
        {PTAction::Python, "Code Source", "Code", "Notebook", false},
        {PTAction::Python, "Code Source", "File", "", false},
        {PTAction::MoveSelections, "Logic", "is less than", "is about", false},
        // "Chan 2" begins four items word for word: it names none of them.
        {PTAction::MoveSelections, "Method", "Channel 2SE", "Chan 2", false},
        {PTAction::LoadISValues, "Units", "ppm", "mol/g", false},
        {PTAction::SaveSession, "Mode", "From imported logs", "Random", false},
        {PTAction::CreateSelections, "Existing", "Replace", "Merge", true},
        {PTAction::CreateSelections, "Method", "From Channel Data", "From Sample", true},
        {PTAction::AutoSelections, "Source", "Laser Log Samples", "Camera", true},
        {PTAction::AddSelectionProperties, "Method", "Set property for selections", "Guess", true},
    };
    for (const auto& c : cases) {
        for (const bool headless : {false, true}) {
            SCOPED_TRACE(std::string(c.key) + " <- \"" + c.stored + "\"" + (headless ? " (headless)" : " (widget)"));
            const auto step = headless ? headlessStep(c.type) : widgetStep(c.type);
            ASSERT_TRUE(step);
            ASSERT_EQ(qobject_cast<PTHeadlessEditor*>(step->editor()) != nullptr, headless);
            step->setSettings({{c.key, QString::fromUtf8(c.current)}});
            ASSERT_EQ(shown(step, c.key).toString().toStdString(), c.current);
            step->setSettings({{c.key, QString::fromUtf8(c.stored)}});
            EXPECT_EQ(step->settings().value(c.key).toString().toStdString(),
                      c.editorReportsAtEnd ? c.current : c.stored);
            EXPECT_EQ(shown(step, c.key).toString().toStdString(), c.current);
        }
    }
}

} // namespace
