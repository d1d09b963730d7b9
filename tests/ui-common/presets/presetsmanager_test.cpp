/*
 * Drives a preset list widget through import, export, rename and delete, then checks its rows, the
 * stored settings and the texts of the message boxes. These operations block on modal dialogs, so
 * a test queues its answers first and calls the operation afterwards. Presets are written straight
 * to one QSettings group before the manager is pointed at it, and results are read back from that
 * group without going through the manager. Settings outlive a test and are cleared in the set-up,
 * while files go to a temporary directory that belongs to one test.
 */
#include "widgets/presetsmanager.h"

#include "../uitesthelpers.h"
#include "testenv.h"
#include "filedialogs.h"

#include <QAbstractButton>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <gtest/gtest.h>

#include <deque>
#include <functional>

namespace {

const QString kGroup = QStringLiteral("TestPresets/Presets");

// Answers the coming modal dialogs one after another, in order.
void answer(std::deque<std::function<void(QWidget*)>> steps)
{
    // An empty queue ends the chain: no further hook is installed, so a dialog beyond the planned
    // ones gets no answer from here.
    if (steps.empty()) return;
    auto step = steps.front();
    steps.pop_front();
    // The hook holds its own copies of the step and of the remaining queue, because the dialogs
    // open after this function has returned.
    uitest::onNextModal([step, steps](QWidget* w) {
        // Closing a dialog lets the blocked operation go on once this callback has returned, so
        // the next hook is in place before the next dialog opens.
        step(w);
        answer(steps);
    });
}

std::function<void(QWidget*)> chooseFile(const QString& path)
{
    return [path](QWidget* w) {
        auto* fd = qobject_cast<QFileDialog*>(w);
        // A failed ASSERT leaves this lambda and not the test, which then goes on after the modal
        // call.
        ASSERT_NE(fd, nullptr);
        ostreltest::typeIntoFileDialog(fd, path);
        // accept() is protected in QFileDialog, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(fd, "accept");
    };
}

std::function<void(QWidget*)> typeText(const QString& text)
{
    return [text](QWidget* w) {
        auto* d = qobject_cast<QInputDialog*>(w);
        ASSERT_NE(d, nullptr);
        d->setTextValue(text);
        d->accept();
    };
}

// Texts are appended to `seen` in the order the boxes appear. Just the pointer is captured, so the
// list must outlive the dialogs.
std::function<void(QWidget*)> press(const QString& buttonText, QStringList* seen = nullptr)
{
    return [buttonText, seen](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        if (seen) seen->append(box->text());
        // The comparison is exact and includes the mnemonic mark: a button labelled "&Yes" is not
        // found by "Yes".
        for (QAbstractButton* b : box->buttons())
            if (b->text() == buttonText) {
                b->click();
                return;
            }
        ADD_FAILURE() << "no button " << buttonText.toStdString();
        // Rejecting closes the box, so a wrong button text ends as a failure and not as a run that
        // hangs.
        box->reject();
    };
}

QString writeJson(const QTemporaryDir& dir, const char* name, const QByteArray& text)
{
    const QString path = dir.path() + QLatin1Char('/') + QLatin1String(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text);
    // The QFile destructor closes the file on return, so the data is on disk before the manager
    // reads it.
    return path;
}

class PresetsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QSettings().remove(QStringLiteral("TestPresets"));
        uitest::applyTheme(QStringLiteral("dark"));
    }
    // Adds to what is stored and clears nothing, so a test that seeds twice and needs a clean
    // start removes the group itself. The prefix is set last because the list is expected to show
    // the seeded names right away.
    void seed(const QVariantMap& presets)
    {
        QSettings s;
        s.beginGroup(kGroup);
        for (auto it = presets.begin(); it != presets.end(); ++it)
            s.setValue(it.key(), it.value());
        s.endGroup();
        manager.setPrefix(kGroup);
    }
    QVariant stored(const QString& name)
    {
        // QSettings objects on the same store share their data within a process, so the manager's
        // writes show here without a sync. A missing name gives an invalid value that toInt()
        // turns into 0, which none of the expected numbers is.
        QSettings s;
        s.beginGroup(kGroup);
        return s.value(name);
    }
    QStringList storedNames()
    {
        QSettings s;
        s.beginGroup(kGroup);
        return s.childKeys();
    }
    QStringList rows()
    {
        QStringList r;
        for (int i = 0; i < manager.list()->count(); ++i)
            r.append(manager.list()->item(i)->text());
        return r;
    }
    QPushButton* button(const char* name) { return manager.findChild<QPushButton*>(QString::fromLatin1(name)); }
    PresetsManager manager;
    QTemporaryDir dir;
};

} // namespace

TEST_F(PresetsTest, ImportConflictsByAnswer)
{
    // Three imported names of which B, C and D exist; the answers decide per name.
    struct Case {
        const char* label;
        QStringList answers;
        QVariantMap expected; // values after the import
        QStringList rows;
    };
    const QVariantMap before{{"B", 20}, {"C", 30}, {"D", 40}};
    // The old values are ten times the new ones, so the number shows which side won: B ends as 2
    // when replaced and 20 when skipped. A has no conflict and comes in each time, as a new last
    // row, while replaced presets keep their rows. Cancel at C keeps what was already written,
    // here A and B.
    const Case cases[] = {
        {"replace, skip, replace", {"Replace", "Skip", "Replace"}, {{"A", 1}, {"B", 2}, {"C", 30}, {"D", 4}}, {"B", "C", "D", "A"}},
        {"skip all at the first", {"Skip all"}, {{"A", 1}, {"B", 20}, {"C", 30}, {"D", 40}}, {"B", "C", "D", "A"}},
        {"replace all", {"Replace all"}, {{"A", 1}, {"B", 2}, {"C", 3}, {"D", 4}}, {"B", "C", "D", "A"}},
        {"cancel at the second", {"Replace", "Cancel"}, {{"A", 1}, {"B", 2}, {"C", 30}, {"D", 40}}, {"B", "C", "D", "A"}},
    };
    const QString path = writeJson(dir, "four.json", R"({"A": 1, "B": 2, "C": 3, "D": 4})");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The case before has left A in the store, which would raise a question about A as well.
        QSettings().remove(QStringLiteral("TestPresets"));
        seed(before);
        std::deque<std::function<void(QWidget*)>> steps{chooseFile(path)};
        QStringList asked;
        for (const QString& a : c.answers)
            steps.push_back(press(a, &asked));
        answer(steps);
        manager.importPresets();
        // One question per planned answer: after "Skip all" or "Replace all" at B, nothing is
        // asked for C and D.
        EXPECT_EQ(asked.size(), c.answers.size());
        if (!asked.isEmpty()) {
            EXPECT_EQ(asked.first(), "A preset named 'B' already exists");
        }
        for (auto it = c.expected.begin(); it != c.expected.end(); ++it)
            EXPECT_EQ(stored(it.key()).toInt(), it.value().toInt()) << it.key().toStdString();
        EXPECT_EQ(rows(), c.rows);
    }
}

TEST_F(PresetsTest, ImportFormsAndBadFiles)
{
    {
        SCOPED_TRACE("array form: first member of each object makes one preset");
        seed({});
        // The second object gives y and drops z, while 5 and {} have no first member and add
        // nothing. An array carries no preset name, so a text dialog asks for one.
        const QString path = writeJson(dir, "array.json", R"([{"x": 1}, {"y": 2, "z": 3}, 5, {}])");
        answer({chooseFile(path), typeText(QStringLiteral("merged"))});
        manager.importPresets();
        EXPECT_EQ(stored(QStringLiteral("merged")).toMap(), (QVariantMap{{"x", 1}, {"y", 2}}));
        EXPECT_EQ(rows(), QStringList{"merged"});
    }
    struct Bad {
        const char* name;
        QByteArray text;
    };
    // The brackets balance, so the depth of the nesting is what this file tests.
    QByteArray deep(5000, '[');
    deep += QByteArray(5000, ']');
    const Bad bads[] = {{"notjson.json", "this is not json"}, {"scalar.json", "42"}, {"empty.json", "{}"},
                        {"emptylist.json", "[]"}, {"deep.json", deep}, {"scalars.json", "[1, 2, 3]"}};
    for (const Bad& b : bads) {
        SCOPED_TRACE(b.name);
        QStringList seen;
        // The message must follow the file dialog directly; for the arrays this means that no
        // preset name is asked for first.
        answer({chooseFile(writeJson(dir, b.name, b.text)), press(QStringLiteral("OK"), &seen)});
        manager.importPresets();
        EXPECT_EQ(seen, QStringList{"The file does not contain any presets."});
    }
    {
        SCOPED_TRACE("names holding a slash are refused, the others imported");
        QSettings().remove(QStringLiteral("TestPresets"));
        seed({});
        QStringList seen;
        answer({chooseFile(writeJson(dir, "slash.json", R"({"a/b": 1, "fine": 2})")), press(QStringLiteral("OK"), &seen)});
        manager.importPresets();
        EXPECT_EQ(storedNames(), QStringList{"fine"});
        ASSERT_EQ(seen.size(), 1);
        EXPECT_TRUE(seen.first().contains(QStringLiteral("a/b")));
    }
}

TEST_F(PresetsTest, ExportNamesAndFailures)
{
    seed({{"P", QVariantMap{{"speed", 5}, {"on", true}}}, {"Q", QStringLiteral("text")}});
    manager.list()->selectAll();
    struct Case {
        const char* chosen;
        const char* written;
    };
    // The suffix is added when it is missing, and ".JSON" counts as present whatever its case.
    const Case cases[] = {{"/out", "/out.json"}, {"/UPPER.JSON", "/UPPER.JSON"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        answer({chooseFile(dir.path() + QLatin1String(c.chosen))});
        manager.exportPresets();
        QFile f(dir.path() + QLatin1String(c.written));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
        EXPECT_EQ(o.keys(), (QStringList{"P", "Q"}));
        EXPECT_EQ(o.value("P").toObject().value("speed").toInt(), 5);
        EXPECT_EQ(o.value("Q").toString(), "text");
    }
    QStringList seen;
    // P and Q are still selected, so the export gets as far as opening the file, which fails
    // because the folder does not exist.
    answer({chooseFile(dir.path() + QStringLiteral("/no/such/folder/out.json")), press(QStringLiteral("OK"), &seen)});
    manager.exportPresets();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_TRUE(seen.first().contains(QStringLiteral("could not be written")));

    manager.list()->clearSelection();
    seen.clear();
    answer({press(QStringLiteral("OK"), &seen)});
    manager.exportPresets();
    EXPECT_EQ(seen, QStringList{"Please select one or more presets to export."});
}

TEST_F(PresetsTest, RenameAsksBeforeOverwritingAndDeleteRemoves)
{
    seed({{"fast", 1}, {"slow", 2}});
    // No current row: nothing happens, no dialog opens.
    manager.list()->setCurrentItem(nullptr);
    manager.renamePreset();
    EXPECT_EQ(storedNames(), (QStringList{"fast", "slow"}));

    manager.list()->setCurrentRow(0);
    // "slow" is taken, so a question follows the name. Cancel must leave both values as they were.
    answer({typeText(QStringLiteral("slow")), press(QStringLiteral("Cancel"))});
    manager.renamePreset();
    EXPECT_EQ(stored(QStringLiteral("fast")).toInt(), 1);
    EXPECT_EQ(stored(QStringLiteral("slow")).toInt(), 2);

    // On yes the value moves along: "slow" now holds 1 from "fast", its old 2 is gone, and one row
    // remains.
    answer({typeText(QStringLiteral("slow")), press(QStringLiteral("&Yes"))});
    manager.renamePreset();
    EXPECT_EQ(storedNames(), QStringList{"slow"});
    EXPECT_EQ(stored(QStringLiteral("slow")).toInt(), 1);
    EXPECT_EQ(rows(), QStringList{"slow"});

    // "quick" is free, so the name is the one answer needed.
    answer({typeText(QStringLiteral("quick")), });
    manager.list()->setCurrentRow(0);
    manager.renamePreset();
    EXPECT_EQ(storedNames(), QStringList{"quick"});
    manager.resize(308, 418);
    manager.show();
    ostreltest::processEvents();
    uitest::saveScreenshot(&manager, QStringLiteral("presets_manager_dark"));

    QStringList seen;
    manager.list()->clearSelection();
    answer({press(QStringLiteral("OK"), &seen)});
    manager.deletePresets();
    EXPECT_EQ(seen, QStringList{"Please select one or more presets to delete."});
    manager.list()->selectAll();
    // No answer is queued, as deleting selected presets goes through without a question.
    manager.deletePresets();
    EXPECT_TRUE(storedNames().isEmpty());
    EXPECT_EQ(manager.list()->count(), 0);
}
