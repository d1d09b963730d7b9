// A template opened and saved without an edit is the file that was read: through the template's file
// calls and through the Templates page with every step's editor shown. Python's json module reads both
// files with numbers kept as written (9007199254740993 and -0.0 stay what they are). An edit changes
// only what it edits: the rest of the step and of the file keeps its text.
#include "editortest.h"

#include "actions/ptactions.h"
#include "editors/ptwidgeteditors.h"
#include "page/processingtemplatelistmodel.h"
#include "page/ptlistview.h"
#include "page/templatewidget.h"
#include "processingtemplate.h"

#include "commonui/commonui.h"
#include "sessionmanager.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <memory>
#include <ostream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace {

// Python's json module on the two files, numbers as their text; empty when they agree.
QString writtenDifferences(const QString& expected, const QString& saved, const QString& edits = QString())
{
    QStringList args{ostreltest::sourceDir() + QStringLiteral("/tests/templates/editors/compare_written.py"), expected, saved};
    if (!edits.isEmpty()) args << edits;
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return QString::fromUtf8(p.readAllStandardError()) + "(reader failed)";
    const QJsonObject o = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    if (o.value("equal").toBool()) return QString();
    return QString::fromUtf8(QJsonDocument(o.value("differences").toArray()).toJson(QJsonDocument::Compact));
}

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every template of the project's test data and of the shared files read wrongly.
QStringList templateFiles()
{
    QStringList files;
    const QString misread = QDir::cleanPath(ostreltest::sourceDir() + QStringLiteral("/../shared/testdata/misread"));
    for (const QString& folder : {ostreltest::sourceDir() + QStringLiteral("/tests/templates/data"),
                                  ostreltest::sourceDir() + QStringLiteral("/tests/data/templates"), misread}) {
        const QDir dir(folder);
        for (const QString& name : dir.entryList({QStringLiteral("*.tpl")}, QDir::Files, QDir::Name))
            files << dir.filePath(name);
    }
    return files;
}

class KeptText : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { tpltest::findPluginsOnce(); }
    void SetUp() override
    {
        PTWidgetEditors::install();
        CUI().undoStack()->clear();
    }
    void TearDown() override { CUI().undoStack()->clear(); }
    QTemporaryDir dir;
};

TEST_F(KeptText, ATemplateReadAndWrittenWithoutAnEditIsTheFileRead)
{
    const QStringList files = templateFiles();
    ASSERT_GE(files.size(), 3);
    bool sawMisread = false;
    for (const QString& path : files) {
        sawMisread = sawMisread || path.contains(QLatin1String("misread"));
        ProcessingTemplate t(Session().data());
        try {
            t.read(path);
        } catch (const std::exception& e) {
            ADD_FAILURE() << path.toStdString() << ": " << e.what();
            continue;
        }
        const QString saved = dir.filePath(QFileInfo(path).fileName());
        t.write(saved);
        EXPECT_EQ(writtenDifferences(path, saved), QString()) << path.toStdString();
        EXPECT_EQ(contents(saved), contents(path)) << path.toStdString();
        // A second save of the same template gives the same file again.
        t.write(saved);
        EXPECT_EQ(contents(saved), contents(path)) << path.toStdString();
    }
    if (!sawMisread) std::cout << "[   NOTE   ] the shared misread templates are not beside this checkout\n";
}

TEST_F(KeptText, APageThatShowsEveryStepsEditorSavesTheFileItOpened)
{
    for (const QString& path : templateFiles()) {
        tpltest::DialogScript dialogs;
        auto page = std::make_unique<TemplateWidget>();
        page->resize(900, 560);
        page->show();
        page->loadTemplate(path);
        ProcessingTemplate* t = page->processingTemplate();
        ASSERT_GT(t->n_actions(), 0) << path.toStdString();
        // The user clicks each step in turn: its editor shows its values.
        for (int row = 0; row < t->n_actions(); ++row) {
            page->listView()->setCurrentIndex(page->model()->index(row, 0));
            ostreltest::processEvents();
        }
        const QString saved = dir.filePath(QStringLiteral("page-") + QFileInfo(path).fileName());
        dialogs.files << QStringList{saved};
        ASSERT_TRUE(page->saveTemplateAs()) << path.toStdString();
        EXPECT_EQ(writtenDifferences(path, saved), QString()) << path.toStdString();
        EXPECT_EQ(contents(saved), contents(path)) << path.toStdString();
        page.reset();
        CUI().undoStack()->clear();
    }
}

TEST_F(KeptText, AnEditChangesOnlyWhatItEdits)
{
    // A hand-written template: a top-level version and note, an unknown kind with numbers Qt's JSON
    // would round, and an Export step whose favourite row is 0 with no saved favourites.
    const QString path = dir.filePath("edited.tpl");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"({"Version": 7, "Note": "kept",
 "Actions": [
  {"Name": "Old", "Type": "FutureKind", "Settings": {"Big": 9007199254740993, "Neg0": -0.0, "Tiny": 1e-320}},
  {"Name": "Export", "Type": "Export", "Comment": "mine",
   "Settings": {"method": "File", "favorite": 0, "exportpath": "/a/b.csv", "Ratio": 1.50, "Count": 12345678901234567}}
 ]})");
    }
    tpltest::DialogScript dialogs;
    auto page = std::make_unique<TemplateWidget>();
    page->show();
    page->loadTemplate(path);
    ProcessingTemplate* t = page->processingTemplate();
    ASSERT_EQ(t->n_actions(), 2);
    page->listView()->setCurrentIndex(page->model()->index(1, 0));
    ostreltest::processEvents();
    // The export path through the keyboard.
    auto* exportPath = t->action(1)->settingsWidget()->findChild<QLineEdit*>(QStringLiteral("exportPathLineEdit"));
    ASSERT_NE(exportPath, nullptr);
    exportPath->selectAll();
    QTest::keyClicks(exportPath, QStringLiteral("/c/d.csv"));
    ostreltest::processEvents();
    ASSERT_EQ(t->action(1)->settings().value("exportpath").toString(), "/c/d.csv");

    const QString saved = dir.filePath("saved.tpl");
    dialogs.files << QStringList{saved};
    ASSERT_TRUE(page->saveTemplateAs());
    EXPECT_EQ(writtenDifferences(path, saved, R"([[["Actions", 1, "Settings", "exportpath"], "\"/c/d.csv\""]])"), QString());

    // A renamed step: only its name changes, its numbers stay as written.
    t->action(0)->setName("Older");
    t->write(saved);
    EXPECT_EQ(writtenDifferences(path, saved,
                                 R"([[["Actions", 1, "Settings", "exportpath"], "\"/c/d.csv\""], [["Actions", 0, "Name"], "\"Older\""]])"),
              QString());

    // A step added and the steps reordered: the file's other keys and the old steps keep their text.
    t->appendAction(ProcessingTemplate::createAction(PTAction::Pause, "Wait"));
    t->write(saved);
    ProcessingTemplate back(Session().data());
    back.read(saved);
    ASSERT_EQ(back.n_actions(), 3);
    EXPECT_EQ(back.action(2)->name(), "Wait");
    EXPECT_EQ(back.action(2)->type(), PTAction::Pause);
    const QByteArray text = contents(saved);
    for (const char* written : {"9007199254740993", "-0.0", "1e-320", "1.50", "12345678901234567", "\"Version\": 7",
                                "\"Note\": \"kept\"", "\"Comment\": \"mine\"", "\"favorite\": 0"})
        EXPECT_TRUE(text.contains(written)) << written << "\n" << text.toStdString();
}

// A file that begins with a UTF-8 byte-order mark (as Windows editors write one) keeps it through an
// edit, with its other top-level keys and the numbers of the steps not edited.
TEST_F(KeptText, AnEditedTemplateThatBeganWithAByteOrderMarkKeepsIt)
{
    const QString path = dir.filePath("marked.tpl");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("\xEF\xBB\xBF" R"({"Version": 7, "Note": "kept",
 "Actions": [
  {"Name": "Old", "Type": "FutureKind", "Settings": {"Big": 9007199254740993, "Neg0": -0.0}},
  {"Name": "Wait", "Type": "Pause", "Settings": {}}
 ]})");
    }
    ProcessingTemplate t(Session().data());
    t.read(path);
    ASSERT_EQ(t.n_actions(), 2);
    const QString saved = dir.filePath("marked-saved.tpl");
    t.write(saved);
    EXPECT_EQ(contents(saved), contents(path));

    t.action(1)->setName("Look");
    t.write(saved);
    const QByteArray text = contents(saved);
    EXPECT_TRUE(text.startsWith("\xEF\xBB\xBF{")) << text.left(8).toHex().toStdString();
    EXPECT_EQ(writtenDifferences(path, saved, R"([[["Actions", 1, "Name"], "\"Look\""]])"), QString());
    for (const char* written : {"9007199254740993", "-0.0", "\"Version\": 7", "\"Note\": \"kept\""})
        EXPECT_TRUE(text.contains(written)) << written << "\n" << text.toStdString();
}

bool hasKind(const QString& path, mode_t kind)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && (st.st_mode & S_IFMT) == kind;
}

TEST_F(KeptText, ATemplateIsWrittenIntoADeviceAPipeOrThroughALinkWhichKeepWhatTheyAre)
{
    const QString source = ostreltest::sourceDir() + QStringLiteral("/tests/templates/data/agilent-csv2015.tpl");
    ProcessingTemplate t(Session().data());
    t.read(source);
    // A character device made here (the kernel's null device, 1 3), where the system allows it.
    const QString device = dir.filePath("null");
    if (::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
        EXPECT_NO_THROW(t.write(device));
        EXPECT_TRUE(hasKind(device, S_IFCHR)) << "the device was replaced";
    } else {
        std::cout << "[   NOTE   ] no character device may be made here: " << std::strerror(errno) << "\n";
    }
    const QString pipe = dir.filePath("pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QByteArray received;
    std::thread reader([&] {
        QFile in(pipe);
        if (in.open(QIODevice::ReadOnly)) received = in.readAll();
    });
    EXPECT_NO_THROW(t.write(pipe));
    const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
    reader.join();
    EXPECT_EQ(received, contents(source));
    EXPECT_TRUE(hasKind(pipe, S_IFIFO)) << "the pipe was replaced";

    ASSERT_TRUE(QFile::link(QStringLiteral("kept.tpl"), dir.filePath("link.tpl")));
    t.write(dir.filePath("link.tpl"));
    EXPECT_TRUE(hasKind(dir.filePath("link.tpl"), S_IFLNK)) << "the link was replaced";
    EXPECT_EQ(contents(dir.filePath("kept.tpl")), contents(source));
}

} // namespace
