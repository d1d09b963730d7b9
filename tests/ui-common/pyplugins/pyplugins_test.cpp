// Python plug-in files: the shipped templates, creating a plug-in from one (and running what was made
// in its host), and importing a plug-in file once or always, in a temporary plug-in folder.

#include "commonui/commonui.h"
#include "datamanager/datamanager.h"
#include "datareductionscheme/datareductionscheme.h"
#include "importer/abstractimporter.h"
#include "log/log.h"
#include "log/loggedproblems.h"
#include "plugins/pluginmanager.h"
#include "plugins/uiplugin.h"
#include "python/ostrelpython.h"
#include "qaqc/qaqcmodule.h"
#include "sessionmanager.h"
#include "testenv.h"
#include "widgets/desktopservices.h"
#include "../uitesthelpers.h"
#include "filedialogs.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace {

// A file that cannot be opened reads as empty, just like an empty one, so a caller that must tell
// them apart checks for existence or content first. Without the text flag the bytes come back
// unchanged, CRLF included.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Existing content is replaced. A failed ASSERT leaves only this helper, not the calling test,
// which is also why the helper returns void. The file is closed on return, so the bytes are there
// for whatever reads it next.
void write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// An empty log gives an empty string, so a comparison fails with a readable message instead of
// reading past the list.
QString lastLog()
{
    const auto entries = OvLog().entries();
    return entries.isEmpty() ? QString() : entries.last()->message();
}

TEST(PluginTemplatesTest, HeadersFunctionsAndLineEnds)
{
    struct Case
    {
        const char* kind;
        QStringList header;
        QStringList functions;
    };
    // Authors and Description swap places between the kinds, and some References and Version lines
    // carry a value, so each header is spelled out in full and compared in order.
    const QList<Case> cases{
        {"Importer",
         {"#/ Type: Importer", "#/ Name: [_name_]", "#/ Description: [_description_]", "#/ Authors: [_authors_]",
          "#/ References:", "#/ Version:", "#/ Contact:"},
         {"accepted_files", "correct_format", "import_data"}},
        {"DRS",
         {"#/ Type: DRS", "#/ Name: [_name_]", "#/ Authors: [_authors_]", "#/ Description: [_description_]", "#/ References:",
          "#/ Version:", "#/ Contact:"},
         {"runDRS", "settingsWidget"}},
        {"QAQC",
         {"#/ Type: QAQC", "#/ Name: [_name_]", "#/ Authors: [_authors_]", "#/ Description: [_description_]",
          "#/ References: None", "#/ Version: 1.0", "#/ Contact:"},
         {"run", "update", "settingsWidget"}},
        {"UI",
         {"#/ Type: UI", "#/ Name: [_name_]", "#/ Description: [_description_]", "#/ Authors: [_authors_]", "#/ References:",
          "#/ Version: 1.0", "#/ Contact:"},
         {"createUIElements"}},
    };
    for (const Case& c : cases) {
        const QByteArray bytes = readAll(QStringLiteral(":/templates/Python%1.py").arg(c.kind));
        // Fatal, because an absent resource reads as empty and would fail every later check with
        // misleading messages.
        ASSERT_FALSE(bytes.isEmpty()) << c.kind;
        // The cast is needed where char is signed: a byte such as 0xE9 would be negative there and
        // pass as below 128.
        for (const char ch : bytes) ASSERT_TRUE(uchar(ch) < 128) << c.kind << " is not ASCII";
        // Every CRLF also counts as one LF, so equal counts mean that no bare LF exists.
        EXPECT_EQ(bytes.count("\n"), bytes.count("\r\n")) << c.kind << ": every line ends with CRLF";
        const QStringList lines = QString::fromLatin1(bytes).split("\r\n");
        EXPECT_TRUE(lines.at(0).startsWith("# ")) << "a comment line naming the kind first";
        EXPECT_EQ(lines.mid(1, 7), c.header) << c.kind;
        const QString rest = lines.mid(8).join("\n");
        for (const char* placeholder : {"[_name_]", "[_description_]", "[_authors_]"})
            EXPECT_FALSE(rest.contains(placeholder)) << c.kind << ": placeholders only in the header";
        // The opening bracket matters: without it "def runDRS(" would satisfy a search for "run".
        for (const QString& f : c.functions) EXPECT_TRUE(rest.contains("def " + f + "(")) << c.kind << " " << f.toStdString();
        EXPECT_TRUE(rest.contains("\"\"\"")) << "a documentation string";
    }
    EXPECT_FALSE(QFile::exists(":/templates/PythonExporter.py"));
}

// Runs the action on the first modal widget of class T that opens, however long the machine takes to
// get there; other modal widgets (a file dialog answered before it) are passed over.
template <typename T>
void onNextModalOf(std::function<void(T*)> action, int timeoutMs = 60000)
{
    // The timer has no parent and deletes itself when it finishes, since this function returns
    // long before the dialog opens.
    auto* timer = new QTimer;
    // Shared, because the lambda needs the count after this function has returned. It adds 10 per
    // tick, so it is nominal time: the default limit is about 6000 ticks, and more real time on a
    // busy machine.
    auto elapsed = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, elapsed, action, timeoutMs] {
        *elapsed += 10;
        // The cast gives null both when no modal widget is open and when one of another class is
        // active, so the timer simply waits for the next tick.
        T* modal = qobject_cast<T*>(QApplication::activeModalWidget());
        if (modal || *elapsed > timeoutMs) {
            // Stopped before the action runs: the action may spin the event loop, and another tick
            // would then run it a second time on the same widget.
            timer->stop();
            timer->deleteLater();
            // On a timeout the action is dropped without a failure here, so a test must check
            // something the action would have set or caused.
            if (modal) action(modal);
        }
    });
    // Returns at once. The caller then makes the call that opens the dialog, and the timer fires
    // inside that dialog's own event loop, so handlers must be set up before that call.
    timer->start(10);
}

// All plug-in kinds share one temporary folder, and a second one plays the place where the user
// keeps files. Tests first queue answers to the dialogs, then call the function that opens them,
// then check files, registry and log.
class PythonPlugins : public ::testing::Test
{
public:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with
        // unusable folders.
        ASSERT_TRUE(folder.isValid() && elsewhere.isValid());
        // Only this path ends with a slash; the other three do not, so both forms of a stored
        // folder are exercised.
        QSettings().setValue("Paths/DataReductionSchemesPath", folder.path() + "/");
        QSettings().setValue("Paths/UIPluginsPath", folder.path());
        QSettings().setValue("Paths/ImportersPath", folder.path());
        QSettings().setValue("Paths/QAQCModulesPath", folder.path());
        QSettings().setValue("Paths/LastPluginImportPath", elsewhere.path());
        // Records what would be opened instead of starting an editor or browser on the test
        // machine; returning true reports success.
        desktop::setUrlOpener([this](const QUrl& url) {
            opened << url;
            return true;
        });
    }
    // The opener captures this fixture, so it must be taken out before the fixture is destroyed,
    // or a later call would use a dead object.
    void TearDown() override { desktop::setUrlOpener({}); }

    // Fills the "New Plugin" dialog and presses OK (or Cancel).
    static void answerNewPlugin(const QString& name, bool open = false, bool accept = true, const QString& kind = QString())
    {
        // Captures by value, because this function has returned and its parameters are gone by the
        // time the dialog opens.
        uitest::onNextModal([=](QWidget* w) {
            auto* dialog = qobject_cast<QDialog*>(w);
            ASSERT_TRUE(dialog);
            EXPECT_EQ(dialog->windowTitle(), "New Plugin");
            const auto edits = dialog->findChildren<QLineEdit*>();
            ASSERT_GE(edits.size(), 3);
            // The fields are told apart only by their order among the dialog's children: name,
            // description, authors. Reordering them in the dialog breaks these three lines.
            edits[0]->setText(name);
            edits[1]->setText("Reduces things");
            edits[2]->setText("A. Author");
            dialog->findChild<QCheckBox*>()->setChecked(open);
            // An empty kind leaves the combo box as the dialog set it, so the caller's own choice
            // of kind is tested.
            if (!kind.isEmpty()) dialog->findChild<QComboBox*>()->setCurrentText(kind);
            if (accept)
                dialog->accept();
            else
                dialog->reject();
        });
    }
    static void chooseFile(const QString& path)
    {
        uitest::onNextModal([path](QWidget* w) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            ASSERT_TRUE(dialog);
            ostreltest::typeIntoFileDialog(dialog, path);
            // Invoked by name because accept is protected in QFileDialog and cannot be called
            // directly from here.
            QMetaObject::invokeMethod(dialog, "accept");
        });
    }
    static void pressOnNextBox(QMessageBox::StandardButton button, QString* text = nullptr)
    {
        uitest::onNextModal([button, text](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_TRUE(box);
            if (text) *text = box->text();
            box->button(button)->click();
        });
    }
    // The header uses LF ends, unlike the shipped templates, and the body is the same runDRS for
    // every type, which is enough for tests that register a file without running it.
    QByteArray pluginFile(const QString& type, const QString& name)
    {
        return QStringLiteral("#/ Type: %1\n#/ Name: %2\n#/ Description: d\n#/ Authors: a\n#/ References:\n#/ Version: 1\n#/ "
                              "Contact:\n\ndef runDRS():\n    pass\n")
            .arg(type, name)
            .toUtf8();
    }
    QTemporaryDir folder;
    QTemporaryDir elsewhere;
    // Filled by the opener set in SetUp; each test starts with its own empty list.
    QList<QUrl> opened;
};

TEST_F(PythonPlugins, CreatedFromTheTemplateAndRegistered)
{
    answerNewPlugin("MyScheme.py", true);
    CUI().createPlugin(OstrelPlugin::DRS);
    const QString path = folder.path() + "/MyScheme.py";
    ASSERT_TRUE(QFile::exists(path)) << "the folder's trailing / gives no second one, the name no second .py";
    const QByteArray text = readAll(path);
    // The header keeps the name exactly as typed, so the plug-in is registered as "MyScheme.py"
    // although the file name gets no second ending.
    EXPECT_TRUE(text.contains("#/ Name: MyScheme.py\r\n"));
    EXPECT_TRUE(text.contains("#/ Description: Reduces things\r\n"));
    EXPECT_TRUE(text.contains("#/ Authors: A. Author\r\n"));
    EXPECT_TRUE(Plugins().names().contains("MyScheme.py"));
    EXPECT_EQ(Plugins().metaData("MyScheme.py").type, OstrelPlugin::DRS);
    // Fatal, because the next line indexes the list. The file is opened only because the form's
    // check box was ticked.
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(path));

    // Chosen kind: the UI folder has no trailing "/".
    answerNewPlugin("Viewer", false, true, "UI");
    // Starts from DRS while the form picks UI; the form's choice must win, as the template's first
    // line then shows.
    CUI().createPlugin(false, OstrelPlugin::DRS);
    EXPECT_TRUE(QFile::exists(folder.path() + "/Viewer.py"));
    EXPECT_TRUE(readAll(folder.path() + "/Viewer.py").startsWith("# A Python user-interface plug-in"));
}

// Every kind the "New Plugin" dialog offers, made by the dialog and found again by a fresh scan (as at
// the next start), runs as made in its host: the templates end their lines with CRLF, and each host
// reads their header lines as it reads LF ones.
TEST_F(PythonPlugins, EveryKindMadeByTheDialogRunsAsMade)
{
    QSettings().setValue("PythonEnabled", true);
    // The checks below read results straight after each call, so the scripts have to run in the
    // calling thread.
    OvPy().setThreaded(false);
    for (const char* kind : {"Importer", "DRS", "QAQC", "UI"}) {
        // The names built here, "Made Importer" to "Made UI", are the keys by which the blocks
        // below look the plug-ins up.
        answerNewPlugin(QStringLiteral("Made %1").arg(kind), false, true, kind);
        CUI().createPlugin(false, OstrelPlugin::UI);
        ASSERT_TRUE(readAll(folder.filePath(QStringLiteral("Made %1.py").arg(kind))).contains("\r\n")) << kind;
    }
    // Scans once, after all four files exist, so the plug-ins are found from their files and not
    // just from what creation registered.
    Plugins().findPlugins();
    // The importer block puts its channels into the session's data, so a session has to exist
    // first.
    ASSERT_TRUE(Session().newSession());

    {
        SCOPED_TRACE("importer");
        ASSERT_TRUE(Plugins().importerMetaData().contains("Made Importer"));
        // The file the template's documentation shows.
        const QString file = elsewhere.filePath("run.csv");
        // Two data rows under the header, which is where the length of 2 for Sr88 at the end of
        // this block comes from.
        write(file, "# Started: 2024-05-02 14:30:00\nTime [s],Ca43,Sr88\n0.0,1200,340\n0.5,1250,352\n");
        std::unique_ptr<AbstractImporter> importer(Plugins().createImporter("Made Importer"));
        ASSERT_TRUE(importer);
        // The file must be set before correctFormat and importData, as neither is given a path.
        importer->setFileName(file);
        EXPECT_TRUE(importer->correctFormat());
        const LoggedProblems problems;
        // Connected before the import starts, since a spy misses signals sent earlier.
        QSignalSpy finished(importer.get(), &AbstractImporter::finished);
        importer->importData();
        EXPECT_EQ(finished.count(), 1);
        EXPECT_FALSE(importer->failed());
        EXPECT_TRUE(problems.messages().isEmpty()) << problems.messages().join("\n").toStdString();
        // Shows that the channel reached the session with both its values, which a clean finish
        // alone would not prove.
        EXPECT_EQ(Session().data()->timeSeries("Sr88")->data()->n_elem, 2u);
    }
    {
        SCOPED_TRACE("scheme");
        ASSERT_TRUE(Plugins().drsMetaData().contains("Made DRS"));
        std::unique_ptr<DataReductionScheme> scheme(Plugins().createDRS("Made DRS"));
        ASSERT_TRUE(scheme);
        const LoggedProblems problems;
        QSignalSpy messages(scheme.get(), &DataReductionScheme::message);
        // A run without output counts as success with one logged problem, so the two are checked
        // separately: the problem names the scheme, yet finishedSuccessfully is true.
        scheme->runDRS();
        // The template's body reads the data but makes no channel yet: it runs, and says it gave nothing.
        ASSERT_EQ(problems.messages().size(), 1) << problems.messages().join("\n").toStdString();
        EXPECT_TRUE(problems.messages().first().contains("Made DRS made no channel")) << problems.messages().first().toStdString();
        EXPECT_TRUE(scheme->finishedSuccessfully());
        ASSERT_FALSE(messages.isEmpty());
        // Only the last message is compared, so a scheme may report other progress before it.
        EXPECT_EQ(messages.last().at(0).toString(), "Finished.");
    }
    {
        SCOPED_TRACE("QA/QC module");
        ASSERT_TRUE(Plugins().qaqcMetaData().contains("Made QAQC"));
        std::unique_ptr<QAQCModule> module(Plugins().createQAQCModule("Made QAQC"));
        ASSERT_TRUE(module);
        const LoggedProblems problems;
        module->run();
        EXPECT_TRUE(problems.messages().isEmpty()) << problems.messages().join("\n").toStdString();
        // Problems in the log and messages of the module are separate channels, and an untouched
        // template must leave both empty.
        EXPECT_TRUE(module->messages().isEmpty());
        EXPECT_EQ(module->status(), QAQCModule::Success);
        EXPECT_TRUE(module->html().contains("No checks yet.")) << module->html().toStdString();
    }
    {
        SCOPED_TRACE("UI tool");
        ASSERT_TRUE(Plugins().uiMetaData().contains("Made UI"));
        // UI plug-ins are looked up as instances, so they have to be initialised before the lookup
        // below can find one.
        Plugins().initializeUIPlugins();
        UIPlugin* tool = Plugins().uiPluginInstances().value("Made UI");
        ASSERT_TRUE(tool);
        const UIElements elements = tool->createUIElements();
        ASSERT_TRUE(elements.action);
        EXPECT_EQ(elements.menuPath, QStringList{"Tools"});
        EXPECT_EQ(elements.action->text(), "Say hello");
        QString said;
        // Queued before the trigger, because the message box blocks until it is closed. Capturing
        // by reference works here: the string lives in the block that waits for the trigger to
        // return.
        uitest::onNextModal([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_TRUE(box);
            said = box->text();
            box->accept();
        });
        elements.action->trigger();
        EXPECT_EQ(said, "Hello from a Python plug-in.");
        // Takes the tool's hooks out again so they do not stay behind for later tests; the tool
        // itself is not deleted here.
        tool->uninstallUIHooks();
    }
}

TEST_F(PythonPlugins, CreationRefusals)
{
    // A taken name asks again; cancelling creates nothing.
    answerNewPlugin("Taken", false);
    // Really creates the plug-in, so the name is taken when the same form is answered again below.
    CUI().createPlugin(OstrelPlugin::DRS);
    ASSERT_TRUE(Plugins().names().contains("Taken"));
    QString label;
    answerNewPlugin("Taken");
    // The rename question opens on top of the form.
    uitest::onNextModal([&](QWidget* first) {
        Q_UNUSED(first)
    });
    // Waits for an input dialog by class, so the New Plugin form, which is a plain QDialog, is
    // passed over while it is still the active one.
    onNextModalOf<QInputDialog>([&](QInputDialog* input) {
        {
            // The label is copied before the dialog is rejected, as it may be gone afterwards.
            label = input->labelText();
            input->reject();
        }
    });
    CUI().createPlugin(OstrelPlugin::DRS);
    EXPECT_EQ(label, "A plugin called Taken already exsists. Please provide a different name:");

    // Empty name: nothing, not even a log entry.
    const auto before = OvLog().messageCount();
    answerNewPlugin("");
    CUI().createPlugin(OstrelPlugin::DRS);
    EXPECT_EQ(OvLog().messageCount(), before);

    // Exporters have no folder.
    answerNewPlugin("Out");
    // The form is completed as usual; the refusal comes from the missing folder for this kind and
    // shows as a log entry.
    CUI().createPlugin(OstrelPlugin::Exporter);
    EXPECT_EQ(lastLog(), "One or more of your plugin paths seems to be invalid. Please check the paths in ostrel's preferences.");

    // Names that are paths are refused; nothing is written outside the folder.
    for (const QString& bad : {QString("../escape"), QString("a/b"), QString("..")}) {
        answerNewPlugin(bad);
        CUI().createPlugin(OstrelPlugin::DRS);
        // Only the start is compared, because the rest of the message may depend on the name. The
        // check runs in every round, so each of the three names must be refused.
        EXPECT_TRUE(lastLog().startsWith("The plugin name")) << bad.toStdString();
    }
    // "../escape" would land beside the temporary folder with .py added, so that is the place to
    // look.
    EXPECT_FALSE(QFile::exists(QFileInfo(folder.path()).absolutePath() + "/escape.py"));

    // An existing file of that name is replaced only when the user says so (default No).
    write(folder.path() + "/Existing.py", "keep me");
    // The file was written directly and never registered, so the name is free and the question is
    // about the file alone.
    answerNewPlugin("Existing");
    onNextModalOf<QMessageBox>([](QMessageBox* box) {
        {
            // button gives a QAbstractButton and defaultButton a QPushButton, so the cast brings
            // both to one type for the comparison.
            EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()), box->button(QMessageBox::No));
            box->button(QMessageBox::No)->click();
        }
    });
    CUI().createPlugin(OstrelPlugin::DRS);
    // Checked by content, since the file exists whether or not it was overwritten.
    EXPECT_EQ(readAll(folder.path() + "/Existing.py"), "keep me");
}

TEST_F(PythonPlugins, ImportOnceOrAlways)
{
    const QString file = elsewhere.path() + "/Imported.py";
    write(file, pluginFile("DRS", "Imported DRS"));

    // Two answers are queued before one call: the file dialog takes the first, and the second
    // waits by class until a message box is active.
    chooseFile(file);
    onNextModalOf<QMessageBox>([](QMessageBox* box) {
        {
            // Standard buttons carry changed labels: Ok means once and Save means always. The
            // later steps press them by these roles.
            EXPECT_EQ(box->button(QMessageBox::Ok)->text(), "Import once");
            EXPECT_EQ(box->button(QMessageBox::Save)->text(), "Import always");
            box->button(QMessageBox::Ok)->click();
        }
    });
    CUI().importPlugin(OstrelPlugin::DRS);
    EXPECT_TRUE(Plugins().names().contains("Imported DRS"));
    // Importing once registers the script where it lies, so the plug-in depends on the user's file
    // staying there.
    EXPECT_EQ(Plugins().metaData("Imported DRS").scriptPath, file);
    EXPECT_FALSE(QFile::exists(folder.path() + "/Imported.py")) << "once: not copied";
    // The setting now holds the chosen file itself, not its folder, although SetUp stored a
    // folder.
    EXPECT_EQ(QSettings().value("Paths/LastPluginImportPath").toString(), file);

    // Always: copied into the folder of its kind.
    chooseFile(file);
    onNextModalOf<QMessageBox>([](QMessageBox* box) {
        box->button(QMessageBox::Save)->click();
    });
    // The kind passed here is UI while the file says DRS, and the import still goes through,
    // unlike the call in the refusal test that offers a UI file as DRS.
    CUI().importPlugin(false, OstrelPlugin::UI);
    EXPECT_EQ(readAll(folder.path() + "/Imported.py"), readAll(file));

    // The identical file again: refused.
    QString info;
    chooseFile(file);
    onNextModalOf<QMessageBox>([&](QMessageBox* box) {
        {
            info = box->text();
            box->button(QMessageBox::Ok)->click();
        }
    });
    CUI().importPlugin(OstrelPlugin::DRS);
    // The name and content now match the copy in the plug-in folder, which the step before put
    // there.
    EXPECT_TRUE(info.startsWith("It appears your are trying to import a plugin that already exists"));

    // A different plug-in of the same size and name: registered from where it is, the copy fails.
    QByteArray other = readAll(file);
    // Both names have 12 characters, so the file size stays the same, and with the same file name
    // only the content tells the two plug-ins apart.
    other.replace("Imported DRS", "Imported XYZ");
    const QString otherFile = elsewhere.path() + "/sub/Imported.py";
    // The folder has to exist before the write, because opening a file does not create its parent
    // folders.
    QDir().mkpath(elsewhere.path() + "/sub");
    write(otherFile, other);
    chooseFile(otherFile);
    onNextModalOf<QMessageBox>([](QMessageBox* box) {
        box->button(QMessageBox::Save)->click();
    });
    CUI().importPlugin(OstrelPlugin::DRS);
    // Registration and copying are separate outcomes: the folder already holds an Imported.py, so
    // the copy fails, yet the plug-in is usable from its own place.
    EXPECT_TRUE(Plugins().names().contains("Imported XYZ"));
    EXPECT_EQ(lastLog(), "Unable to copy plugin into the appropriate plugin path.\nPlease check that you have permission.");
}

TEST_F(PythonPlugins, ImportRefusals)
{
    // A UI plug-in offered as a scheme.
    const QString ui = elsewhere.path() + "/Tool.py";
    write(ui, pluginFile("UI", "Some tool"));
    chooseFile(ui);
    // No message box answer is queued, as the refusal comes right after the file is chosen and
    // goes to the log.
    CUI().importPlugin(OstrelPlugin::DRS);
    // The kind appears as a number in the message: 2 is the value of OstrelPlugin::DRS, so
    // reordering that enum changes this text.
    EXPECT_EQ(lastLog(), "Couldn't import plugin " + ui + " as type 2");
    EXPECT_FALSE(Plugins().names().contains("Some tool"));

    // Files without a type line, empty or binary: one error entry each, nothing registered.
    for (const QByteArray& bytes : {QByteArray("print('no header')\n"), QByteArray(), QByteArray("\x00\x01\xff\xfe", 4)}) {
        const QString bad = elsewhere.path() + "/Bad.py";
        // The same file is overwritten in each round. The binary sample is given its length of 4
        // because it starts with a zero byte, at which a plain literal would end and become a
        // second empty case.
        write(bad, bytes);
        const auto before = OvLog().messageCount();
        chooseFile(bad);
        CUI().importPlugin(false, OstrelPlugin::UI);
        // Exactly one entry, so a failed parse must not be reported again further up. The count is
        // taken afresh in each round.
        EXPECT_EQ(OvLog().messageCount(), before + 1);
        EXPECT_TRUE(lastLog().startsWith("Couldn't parse plugin type from python file")) << lastLog().toStdString();
    }

    // A file inside the active folder of its kind.
    const QString active = folder.path() + "/Active.py";
    // Written straight into the plug-in folder after start-up, so what is refused is its location,
    // not a name already registered.
    write(active, pluginFile("UI", "Active tool"));
    QString info;
    chooseFile(active);
    onNextModalOf<QMessageBox>([&](QMessageBox* box) {
        {
            info = box->text();
            box->button(QMessageBox::Ok)->click();
        }
    });
    CUI().importPlugin(OstrelPlugin::UI);
    EXPECT_TRUE(info.startsWith("It appears you are trying to import a plugin from an active plugin folder."));

    // Cancelled file dialog: nothing.
    uitest::onNextModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    const auto before = OvLog().messageCount();
    // Cancelling is silent, so the message count is compared instead of the last entry, which
    // would look the same either way.
    CUI().importPlugin(OstrelPlugin::UI);
    EXPECT_EQ(OvLog().messageCount(), before);
}

TEST_F(PythonPlugins, ScreenshotOfTheNewPluginDialog)
{
    // The picture is taken while the dialog is still open, then the dialog is rejected so that no
    // plug-in is created. The text goes into the first line edit, the name field.
    uitest::onNextModal([](QWidget* w) {
        w->findChild<QLineEdit*>()->setText("My plug-in");
        uitest::saveScreenshot(w, "new_plugin_dialog");
        qobject_cast<QDialog*>(w)->reject();
    });
    CUI().createPlugin(false, OstrelPlugin::UI);
}

} // namespace
