// The reference-material converter on hand-written text files of the previous generation: names,
// conflicts answered OK / Skip / Abort, sources that hold nothing, the folder made, and the result
// loaded by the reference-material manager.

#include "refsyncrun.h"
#include "uitooltest.h"

#include "plugins/pluginmanager.h"
#include "plugins/uiplugin.h"
#include "referencematerialmanager/referencematerial.h"
#include "referencematerialmanager/referencematerialmanager.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>

#include <deque>

using namespace uitooltest;

namespace {

// Builds a tab-separated source file: name and descriptive lines first, then the column titles,
// then one line per value. material("Glass A", 100) gives the value line "Sr, ppm, 100, 5" with
// tabs between the fields. The Rb/Sr line is fixed, so a converted material has two results. The
// chained arg() calls would also fill a "%2" inside the name, so names must not contain such
// markers.
QByteArray material(const QString& name, double sr)
{
    return QString("Standard Name\t%1\nMatrix\tGlass\nBrief description\tA test glass\n"
                   "Parameter\tUnits\tValue\tUncertainty\nSr\tppm\t%2\t5\nRb/Sr\tratio\t0.5\n")
        .arg(name)
        .arg(sr)
        .toUtf8();
}

// One scripted reply to the conflict dialog. An empty name leaves the text the dialog proposes, so
// {Ok, ""} means pressing OK without touching anything.
struct Answer
{
    RefsyncConflictDialog::Outcome outcome;
    QString name;
    bool replace = false;
};

class RefsyncTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        freshSession();
        // Neither "rm" nor "new folder" exists yet, so a conversion has to make both levels of the
        // path.
        folder = dir.filePath("rm/new folder");
        QSettings().setValue("Paths/ReferenceMaterialPath", folder);
        // Stands in for the user: the converter hands over the real dialog, and this function
        // fills it in and clicks one of its buttons. The replies are taken from the front of the
        // queue, one for each time the dialog is shown.
        RefsyncRun::setAsk([this](RefsyncConflictDialog* dialog) {
            ++asked;
            // Recorded before the reply is applied, so this is what the dialog proposes.
            // "a.json|a" means the field holds a.json with only the stem selected, ready to be
            // typed over.
            shown << dialog->nameEdit()->text() + "|" + dialog->nameEdit()->selectedText();
            if (asked == 1) {
                dialog->resize(520, 120);
                saveScreenshot(dialog, "refsync_conflict_dialog");
            }
            // A dialog the test did not expect fails here, because front() on an empty deque is
            // undefined. The assertion returns from this function only, not from the test.
            ASSERT_FALSE(answers.empty());
            const Answer a = answers.front();
            answers.pop_front();
            if (!a.name.isEmpty())
                dialog->nameEdit()->setText(a.name);
            // Set on each pass, so a reply without Replace also clears the box.
            dialog->replaceBox()->setChecked(a.replace);
            const char* button = a.outcome == RefsyncConflictDialog::Ok     ? "OK"
                                 : a.outcome == RefsyncConflictDialog::Skip ? "Skip"
                                                                            : "Abort";
            // Buttons are found by their caption, with the mnemonic '&' removed, and clicked so
            // that the dialog's own handling of the button runs.
            for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
                if (b->text().remove('&') == button)
                    b->click();
        });
    }
    void TearDown() override { freshSession(); }

    // Writes a source file and returns its path. Using a name twice overwrites the earlier file,
    // which the tests use to change a material between conversions. The file is closed when the
    // function returns, so its bytes are on disk before the conversion reads them. EXPECT is used
    // because ASSERT cannot stand in a function that returns a value.
    QString source(const QString& name, const QByteArray& bytes)
    {
        QDir().mkpath(dir.filePath("old"));
        const QString path = dir.filePath("old/" + name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QTemporaryDir dir;
    QString folder;
    std::deque<Answer> answers;
    QStringList shown;
    // Counts dialogs over the whole test, not per conversion.
    int asked = 0;
};

} // namespace

TEST_F(RefsyncTest, DerivedNamesReplaceOnlyTheEnding)
{
    EXPECT_EQ(RefsyncRun::derivedName("a.txt"), "a.json");
    EXPECT_EQ(RefsyncRun::derivedName("x.txt.txt"), "x.txt.json");
    EXPECT_EQ(RefsyncRun::derivedName("my.txt.notes.txt"), "my.txt.notes.json");
    // The ending is compared with its case: ".TXT" is not taken for ".txt", so ".json" is appended
    // instead of replacing it.
    EXPECT_EQ(RefsyncRun::derivedName("X.TXT"), "X.TXT.json");
    EXPECT_EQ(RefsyncRun::derivedName("plain"), "plain.json");
    // A name typed by the user must stay inside the destination folder, so separators of either
    // kind, "..", and an empty name are refused. Spaces and brackets are allowed.
    for (const char* bad : {"../up.json", "a/b.json", "..", "c:\\x.json", ""})
        EXPECT_FALSE(RefsyncRun::isPlainFileName(bad)) << bad;
    EXPECT_TRUE(RefsyncRun::isPlainFileName("NIST 610 (new).json"));
}

TEST_F(RefsyncTest, FilesAreConvertedIntoAFolderMadeForThemAndTheManagerLoadsThem)
{
    const RefsyncRun::Summary s =
        RefsyncRun::convert({source("a.txt", material("Glass A", 100)), source("b.txt", material("Glass B", 200))}, folder);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(s.converted, (QStringList{"a.json", "b.json"}));
    EXPECT_TRUE(QFile::exists(folder + "/a.json"));
    // The manager is expected to find the files because SetUp stored the same folder under
    // ReferenceMaterialPath.
    Session().RMs()->loadReferenceMaterials();
    EXPECT_TRUE(Session().RMs()->referenceMaterialNames().contains("Glass A"));
    EXPECT_EQ(Session().RMs()->referenceMaterial("Glass B")->resultCopy("Sr").value(), 200);
    EXPECT_EQ(Session().RMs()->referenceMaterial("Glass B")->property("Matrix").toString(), "Glass");
    // The JSON as an independent reader sees it: the header lines as properties, one result per value line.
    EXPECT_EQ(runPython("import json, sys\nd = json.load(open(sys.argv[1], encoding='utf-8'))\n"
                        "print(d['Properties']['Name'], d['Properties']['Matrix'], len(d['Results']))\n",
                        {folder + "/a.json"}),
              "Glass A Glass 2\n");
}

TEST_F(RefsyncTest, ConflictsAreSettledByRenameReplaceSkipOrAbort)
{
    const QString a = source("a.txt", material("Glass A", 111));
    // Writes the same path again, so the source behind a now holds 100. This first conversion
    // creates a.json, which the following ones collide with.
    RefsyncRun::convert({source("a.txt", material("Glass A", 100))}, folder);
    ASSERT_TRUE(QFile::exists(folder + "/a.json"));
    // OK unchanged without Replace asks again; a name with folder parts asks again; then a2.
    answers = {{RefsyncConflictDialog::Ok, ""}, {RefsyncConflictDialog::Ok, "../escape"}, {RefsyncConflictDialog::Ok, "a2"}};
    RefsyncRun::Summary s = RefsyncRun::convert({a}, folder);
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(shown.value(0), "a.json|a");
    EXPECT_EQ(shown.value(2), "a.json|a") << "every pass shows the derived name again";
    EXPECT_EQ(s.converted, QStringList{"a2.json"});
    // From "rm/new folder", "../escape" would have landed in "rm", so that is where the test
    // looks.
    EXPECT_FALSE(QFile::exists(dir.filePath("rm/escape.json")));
    // Replace overwrites.
    answers = {{RefsyncConflictDialog::Ok, "", true}};
    // The source now holds 333 while a.json was made from 100, so finding 333 below proves that
    // the file was written again.
    s = RefsyncRun::convert({source("a.txt", material("Glass A", 333))}, folder);
    EXPECT_EQ(s.converted, QStringList{"a.json"});
    QFile json(folder + "/a.json");
    ASSERT_TRUE(json.open(QIODevice::ReadOnly));
    EXPECT_TRUE(json.readAll().contains("333"));
    json.close();
    // Skip the first of three, convert the others.
    const QString b = source("b.txt", material("Glass B", 2));
    const QString c = source("c.txt", material("Glass C", 3));
    answers = {{RefsyncConflictDialog::Skip, ""}};
    // Only a.json exists at this point, so one reply is enough for three sources. Skipped and
    // untouched entries are source paths, while converted entries are destination file names.
    s = RefsyncRun::convert({a, b, c}, folder);
    EXPECT_EQ(s.skipped, QStringList{a});
    EXPECT_EQ(s.converted, (QStringList{"b.json", "c.json"}));
    // Abort on the second of three: the first is done, the rest untouched.
    const QString d = source("d.txt", material("Glass D", 4));
    const QString e = source("e.txt", material("Glass E", 5));
    answers = {{RefsyncConflictDialog::Abort, ""}};
    // d has no conflict and is written. b.json exists from the previous step, so the dialog comes
    // up for b, and the abort leaves both b and e untouched.
    s = RefsyncRun::convert({d, b, e}, folder);
    EXPECT_EQ(s.converted, QStringList{"d.json"});
    EXPECT_EQ(s.untouched, (QStringList{b, e}));
    EXPECT_FALSE(QFile::exists(folder + "/e.json"));
    EXPECT_TRUE(s.text().contains("Aborted")) << s.text().toStdString();
}

TEST_F(RefsyncTest, SourcesWithoutAMaterialAndFailedWritesAreReported)
{
    // The size is given because the text starts with a zero byte, where a plain C string would
    // end: 3 control bytes and 7 letters make 10.
    const QString binary = source("binary.txt", QByteArray("\x00\x01\x02garbage", 10));
    const QString missing = dir.filePath("old/missing.txt");
    const QString noColumns = source("nocolumns.txt", "just one column\nanother\n");
    RefsyncRun::Summary s = RefsyncRun::convert({binary, missing, noColumns}, folder);
    EXPECT_TRUE(s.converted.isEmpty());
    EXPECT_EQ(s.empty, (QStringList{binary, missing, noColumns}));
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty()) << "no empty materials written";

    // A folder that cannot be made.
    const QString blocker = dir.filePath("file");
    QFile f(blocker);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    s = RefsyncRun::convert({source("a.txt", material("Glass A", 1))}, blocker + "/sub");
    EXPECT_FALSE(s.folderError.isEmpty());
    EXPECT_TRUE(s.text().contains("could not be made")) << s.text().toStdString();
    // A destination that cannot be written: a folder of that name stands in the way.
    QDir().mkpath(folder + "/locked.json");
    answers = {{RefsyncConflictDialog::Ok, "", true}};
    s = RefsyncRun::convert({source("locked.txt", material("Glass L", 1))}, folder);
    EXPECT_EQ(s.failed, QStringList{folder + "/locked.json"});
}

TEST_F(RefsyncTest, ThePluginPlacesItsActionInTools)
{
    // The plug-in type is enabled before the search, so that the UI plug-ins are among those
    // found.
    Plugins().enablePluginTypes({"UI"});
    Plugins().findPlugins();
    UIPlugin* plugin = Plugins().uiPluginInstances().value("ostrel 3 reference material importer");
    ASSERT_TRUE(plugin);
    const UIElements elements = plugin->createUIElements();
    EXPECT_EQ(elements.menuPath, QStringList{"Tools"});
    ASSERT_TRUE(elements.action);
    EXPECT_EQ(elements.action->text(), "Import ostrel 3 RM File");
    // Installed in name order, this tool comes after the other tools of the menu.
    QStringList tools;
    for (const auto& md : Plugins().uiMetaData())
        tools << md.name;
    // QString compares by character code, so capitals sort before small letters: "Python
    // Workspace" comes before "ostrel 3 reference material importer".
    std::sort(tools.begin(), tools.end());
    EXPECT_EQ(tools.last(), "ostrel 3 reference material importer");
    plugin->uninstallUIHooks();
}
