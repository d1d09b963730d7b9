// Every step kind's editor against a small hand-written template file: a new step holds what its
// editor shows, the file's values show in the editor, one edit through the keyboard reports the
// editor's whole key set in its order, and the saved file differs from the fixture only in the
// edited key (read back by Python's json module); saving the reloaded file gives the same file.
#include "editortest.h"

#include "actions/ptactions.h"
#include "editors/ptwidgeteditors.h"
#include "editors/ptcalculatoractionwidget.h"
#include "processingtemplate.h"

#include "editors/calculatorwidget.h"
#include "records/autoselectcriterion.h"
#include "sessionmanager.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QJsonArray>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

namespace {

using Edit = std::function<void(QWidget*)>;

template <typename T>
T* child(QWidget* editor, const char* name)
{
    T* w = editor->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

Edit typeInto(const char* name, const char* text)
{
    return [=](QWidget* e) { QTest::keyClicks(child<QLineEdit>(e, name), QString::fromLatin1(text)); };
}
Edit press(const char* name)
{
    return [=](QWidget* e) { QTest::keyClick(child<QAbstractButton>(e, name), Qt::Key_Space); };
}
Edit key(const char* name, Qt::Key k)
{
    return [=](QWidget* e) { QTest::keyClick(child<QWidget>(e, name), k); };
}

struct Row
{
    const char* type;
    const char* file;
    Edit edit;
    const char* key;
    const char* value; // the edited key's new value, as JSON
};

// Whether a step's settings hold the value an editor shows (criteria: the same objects).
bool sameValue(const QVariant& held, const QVariant& shown)
{
    if (shown.userType() == qMetaTypeId<AutoselectCriteria>()) return criteriaFromVariant(held) == criteriaFromVariant(shown);
    return QJsonValue::fromVariant(held) == QJsonValue::fromVariant(shown);
}

class EditorRoundTrip : public ::testing::TestWithParam<Row>
{
protected:
    static void SetUpTestSuite() { tpltest::findPluginsOnce(); }
    void SetUp() override
    {
        // The LIBS importer's presets, as that plug-in keeps them.
        QSettings s;
        s.setValue("LIBSImporter/Presets/Glass", "NIST 612");
        s.setValue("LIBSImporter/Presets/Steel", "Fe matrix");
        PTWidgetEditors::install();
    }
};

TEST_P(EditorRoundTrip, ShowsEditsAndSavesExactlyWhatTheFileHeld)
{
    const Row& row = GetParam();
    const int type = PTAction::stringAsType(QString::fromLatin1(row.type));

    // A new step holds what its editor shows.
    {
        const QSharedPointer<PTAction> fresh = ProcessingTemplate::createAction(type, "fresh");
        ASSERT_TRUE(fresh);
        auto* editor = qobject_cast<PTEditorWidget*>(fresh->settingsWidget());
        ASSERT_NE(editor, nullptr) << row.type;
        tpltest::Reports shown(editor);
        editor->emitSettings();
        ASSERT_EQ(shown.keys(), editor->reportedKeys());
        const QVariantMap held = fresh->settings();
        for (const auto& r : shown.all) {
            if (r.first == QLatin1String("ModuleString")) continue;
            EXPECT_TRUE(held.contains(r.first)) << row.type << " " << r.first.toStdString();
            EXPECT_TRUE(sameValue(held.value(r.first), r.second)) << row.type << " " << r.first.toStdString();
        }
    }

    ProcessingTemplate t(Session().data());
    const QString fixture = tpltest::fixture(QString::fromLatin1(row.file));
    t.read(fixture);
    ASSERT_EQ(t.n_actions(), 1);
    const QSharedPointer<PTAction> action = t.action(0);
    auto* editor = qobject_cast<PTEditorWidget*>(action->settingsWidget());
    ASSERT_NE(editor, nullptr);
    editor->show();

    // The file's values show in the editor.
    QFile file(fixture);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject stored =
        QJsonDocument::fromJson(file.readAll()).object().value("Actions").toArray().at(0).toObject().value("Settings").toObject();
    {
        tpltest::Reports shown(editor);
        editor->emitSettings();
        for (const auto& r : shown.all) {
            if (r.second.userType() == qMetaTypeId<AutoselectCriteria>()) {
                EXPECT_EQ(criteriaFromVariant(r.second).size(), stored.value(r.first).toObject().size());
                continue;
            }
            EXPECT_EQ(QJsonValue::fromVariant(r.second), stored.value(r.first)) << row.type << " " << r.first.toStdString();
        }
    }

    // One edit reports the whole key set, in order, each time.
    tpltest::Reports edited(editor);
    row.edit(editor);
    ostreltest::processEvents();
    const QStringList keys = editor->reportedKeys();
    ASSERT_FALSE(edited.all.isEmpty()) << row.type;
    ASSERT_EQ(edited.keys().size() % keys.size(), 0) << row.type;
    for (int i = 0; i < edited.keys().size(); i += keys.size())
        EXPECT_EQ(edited.keys().mid(i, keys.size()), keys) << row.type;

    QTemporaryDir dir;
    const QString saved = dir.filePath("saved.tpl");
    t.write(saved);
    EXPECT_EQ(tpltest::pythonDifferences(fixture, saved, QString::fromLatin1(row.key), QString::fromUtf8(row.value)),
              QString())
        << row.type;

    ProcessingTemplate again(Session().data());
    again.read(saved);
    const QString savedAgain = dir.filePath("again.tpl");
    again.write(savedAgain);
    EXPECT_EQ(tpltest::pythonDifferences(saved, savedAgain), QString()) << row.type;
}

const Row kRows[] = {
    {"ImportMS", "importms.tpl", typeInto("machine", "2"), "Machine", "\"Element XR2\""},
    {"ImportLaserLog", "importlaserlog.tpl", typeInto("pathLineEdit", "x"), "Path", "\"/data/run1_log.csvx\""},
    {"Export", "export.tpl", press("meanCheckBox"), "mean", "true"},
    // A start trim of 150 s stays 150 s (the box holds up to 10000 s).
    {"AutoSelections", "autoselections.tpl", press("replaceExistingCheckBox"), "Replace", "true"},
    // A duration of 120 s stays 120 s.
    {"CreateSelections", "createselections.tpl", press("regexButton"), "Use Regex", "true"},
    {"MoveSelections", "moveselections.tpl", press("preserveCheckBox"), "Preserve", "true"},
    // A typed group that is not (yet) in the session and a gap of 120 s: one step up is 121.
    {"LinkSelections", "linkselections.tpl", key("maxGapSpinBox", Qt::Key_Up), "MaxGap", "121"},
    {"AdjustSelections", "adjustselections.tpl", press("linkCheckBox"), "Link", "true"},
    {"AddSelectionProperties", "addselectionproperties.tpl", typeInto("propertyValueLineEdit", "s"), "PropertyValue",
     "\"zircons\""},
    {"LoadISValues", "loadisvalues.tpl", typeInto("valueLineEdit", "5"), "Value", "\"12.55\""},
    // The other scheme takes up the stored scheme settings: only the name changes.
    {"RunDRS", "rundrs.tpl", key("drsComboBox", Qt::Key_Down), "DRSString", "\"Scheme B\""},
    {"Pause", "pause.tpl", press("showMsgCheckBox"), "ShowMessage", "false"},
    {"Python", "python.tpl", key("sourceComboBox", Qt::Key_Up), "Code Source", "\"File\""},
    {"QAQC", "qaqc.tpl", press("warningsCheckBox"), "TreatWarningAsError", "false"},
    {"SaveLog", "savelog.tpl", press("csvCheckBox"), "saveCSVFile", "true"},
    {"SaveSession", "savesession.tpl", typeInto("pathLineEdit", "x"), "Path", "\"/sessionsx\""},
    // Adding a row reaches the step at once, with the calculator's defaults for a new row.
    {"Calculator", "calculator.tpl",
     [](QWidget* e) {
         QTest::mouseClick(static_cast<PTCalculatorActionWidget*>(e)->calculator()->form().addButton, Qt::LeftButton);
     },
     "Config",
     "{\"calculations\": [{\"name\": \"Ratio\", \"expression\": \"Ca43_CPS / Sr88_CPS\", \"type\": 3},"
     " {\"name\": \"Channel name\", \"expression\": \"ChannelA + ChannelB\", \"type\": 2}]}"},
    {"Database", "database.tpl", typeInto("dbPathLineEdit", "x"), "dbpath", "\"/data/ostrel.dbx\""},
};

INSTANTIATE_TEST_SUITE_P(EveryKind, EditorRoundTrip, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.type); });

} // namespace
