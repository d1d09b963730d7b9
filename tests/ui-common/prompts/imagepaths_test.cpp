// After a session load: missing SnapTrail image locations are offered for relocation, one question
// and then one folder (or archive) dialog per location. And the laser-log import action's refusal
// without mass-spectrometer data.

#include "../uitesthelpers.h"

#include "commonui/commonui.h"

#include "datamanager/datamanager.h"
#include "filedialogs.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "sessionmanager.h"
#include "testenv.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Answers the modal windows as they come, one step each, and records their kinds and texts.
struct Answers
{
    // One step per expected window, used up from the front. A test that expects no further window
    // simply adds no further step.
    QList<std::function<void(QWidget*)>> steps;
    QStringList seen;
    // The watcher keeps a pointer to this object, so it must live until the last watched window
    // has closed. With no steps left, nothing is watched.
    void start()
    {
        if (steps.isEmpty()) return;
        uitest::onNextModal([this](QWidget* modal) {
            // The kind and text are noted before the step runs, because the step closes the
            // window. A message box is recorded by its text and a file dialog by its title.
            if (auto* box = qobject_cast<QMessageBox*>(modal)) seen << QStringLiteral("box:") + box->text();
            else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) seen << QStringLiteral("dialog:") + dialog->windowTitle();
            else seen << QStringLiteral("other");
            // The step is taken out before start() looks at the list again; that is how the chain
            // ends after the last one.
            auto step = steps.takeFirst();
            start(); // watch for the next window before this one closes
            step(modal);
        });
    }
};

std::function<void(QWidget*)> press(QMessageBox::StandardButton button)
{
    return [button](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_TRUE(box);
        box->button(button)->click();
    };
}

// Types the path as a user would and then accepts. QFileDialog::accept() is protected, hence the
// call by name.
std::function<void(QWidget*)> choose(const QString& path)
{
    return [path](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_TRUE(dialog);
        ostreltest::typeIntoFileDialog(dialog, path);
        QMetaObject::invokeMethod(dialog, "accept");
    };
}

// The tests share one global session, so each begins with a new one and a temporary folder of its
// own for files that do exist.
class ImagePathsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CUI();
        // Cleared first, so that changes left by an earlier test are not pending when the session
        // is replaced.
        Session().setSessionModified(false);
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
        ASSERT_TRUE(root.isValid());
    }
    // The group is created on first use; for a group that already exists `type` is ignored.
    QSharedPointer<Selection> addSelection(const QString& group, SelectionGroup::SelectionGroupType type,
                                           const QString& image)
    {
        DataManager* data = Session().data();
        QSharedPointer<SelectionGroup> g = data->selectionGroupNames().contains(group)
                                               ? data->selectionGroup(group)
                                               : data->createSelectionGroup(group, type);
        // Gives each selection of a group its own interval: the first runs from 10 to 15, the
        // second from 20 to 25, so they never overlap.
        const double start = 10.0 * (g->selections().size() + 1);
        auto s = QSharedPointer<Selection>::create(g, start, start + 5);
        g->addSelection(s);
        s->setProperty(QStringLiteral("Image"), image);
        return s;
    }
    QString image(const QSharedPointer<Selection>& s) const { return s->property(QStringLiteral("Image")).toString(); }
    QTemporaryDir root;
};

TEST_F(ImagePathsTest, SixMissingFoldersAreListedAsFiveAndAllRelocated)
{
    // Spot i lies in folder run i for 0 to 5, and spot 6 shares run0 with spot 0. The checks at
    // the end rely on these positions.
    QList<QSharedPointer<Selection>> spots;
    for (int i = 0; i < 6; ++i)
        spots << addSelection(QStringLiteral("Spots"), SelectionGroup::sgSample,
                              QStringLiteral("/gone/run%1/spot%1.png").arg(i));
    // A second image in the first folder: one location, one dialog, both rewritten.
    spots << addSelection(QStringLiteral("Spots"), SelectionGroup::sgSample, QStringLiteral("/gone/run0/extra.png"));
    // Baseline groups are never looked at.
    auto baseline = addSelection(QStringLiteral("Base"), SelectionGroup::sgBaseline, QStringLiteral("/gone/base/b.png"));

    Answers answers;
    answers.steps << press(QMessageBox::Yes);
    QStringList targets;
    for (int i = 0; i < 6; ++i) {
        targets << root.filePath(QStringLiteral("new%1").arg(i));
        // The target has to exist before it is typed, as a dialog that picks an existing folder
        // refuses a missing one.
        QDir().mkpath(targets.last());
        answers.steps << choose(targets.last());
    }
    answers.start();
    CUI().offerToUpdateSnapTrailPaths();

    // One question and six dialogs for seven sample images, since run0 is asked for once. ASSERT
    // stops here on a wrong count, before the indexed reads below.
    ASSERT_EQ(answers.seen.size(), 7) << answers.seen.join('\n').toStdString();
    // The text names the first five locations and sums up run5 as "and more...". /gone/base does
    // not appear.
    EXPECT_EQ(answers.seen.first(), QStringLiteral("box:The following image paths were not found:\n\n/gone/run0\n/gone/run1\n"
                                                   "/gone/run2\n/gone/run3\n/gone/run4\nand more...\n\n\n"
                                                   "Would you like to relocate these paths?"));
    for (int i = 1; i < 7; ++i)
        EXPECT_EQ(answers.seen.at(i), QStringLiteral("dialog:Update image log path"));
    // The folder changes and the file name stays: /gone/run3/spot3.png becomes spot3.png inside
    // new3.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(image(spots.at(i)), QDir(targets.at(i)).absoluteFilePath(QStringLiteral("spot%1.png").arg(i)));
    EXPECT_EQ(image(spots.at(6)), QDir(targets.at(0)).absoluteFilePath(QStringLiteral("extra.png")));
    EXPECT_EQ(image(baseline), QStringLiteral("/gone/base/b.png"));
}

TEST_F(ImagePathsTest, ArchivesInAnyCaseGetTheArchiveDialogAndKeepTheirPlaceInside)
{
    // Only the missing file of a folder that still exists is offered.
    QFile present(root.filePath(QStringLiteral("here.png")));
    ASSERT_TRUE(present.open(QIODevice::WriteOnly));
    present.close();
    auto kept = addSelection(QStringLiteral("NIST610"), SelectionGroup::sgReferenceMaterial, present.fileName());
    // Shares its folder with here.png but was never created, so the same location holds one image
    // to keep and one to relocate.
    auto lost = addSelection(QStringLiteral("NIST610"), SelectionGroup::sgReferenceMaterial, root.filePath(QStringLiteral("gone.png")));
    // The part before ";;" is the archive on disk, which is missing; the part after it is the
    // place inside and must survive the move.
    auto archived = addSelection(QStringLiteral("Spots"), SelectionGroup::sgSample,
                                 QStringLiteral("/old/run.klb;;Images/spot 1.png"));
    const QString newArchive = root.filePath(QStringLiteral("moved.KLB"));
    // An empty file is enough, as the test needs the archive to exist under its new name and
    // checks nothing of its contents.
    QFile archive(newArchive);
    ASSERT_TRUE(archive.open(QIODevice::WriteOnly));
    archive.close();
    const QString newFolder = root.filePath(QStringLiteral("images"));
    QDir().mkpath(newFolder);

    Answers answers;
    // The choices must follow the order in which the locations are asked for, archive before
    // folder, or each dialog would get the other's path.
    answers.steps << press(QMessageBox::Yes) << choose(newArchive) << choose(newFolder);
    answers.start();
    CUI().offerToUpdateSnapTrailPaths();

    ASSERT_EQ(answers.seen.size(), 3) << answers.seen.join('\n').toStdString();
    // Keys in map order: "/old/run.klb" sorts before the temporary folder under /tmp.
    EXPECT_TRUE(answers.seen.at(0).contains(QStringLiteral("/old/run.klb\n") + QDir(root.path()).absolutePath()));
    EXPECT_EQ(answers.seen.at(1), QStringLiteral("dialog:Update KLB path"));
    EXPECT_EQ(answers.seen.at(2), QStringLiteral("dialog:Update image log path"));
    EXPECT_EQ(image(archived), newArchive + QStringLiteral(";;Images/spot 1.png"));
    EXPECT_EQ(image(lost), QDir(newFolder).absoluteFilePath(QStringLiteral("gone.png")));
    // Its folder was relocated for gone.png, yet the path of the image that exists is untouched.
    EXPECT_EQ(image(kept), present.fileName());
}

TEST_F(ImagePathsTest, NoChangesWhenDeclinedOrNothingIsMissing)
{
    auto s = addSelection(QStringLiteral("Spots"), SelectionGroup::sgSample, QStringLiteral("/gone/a/a.png"));
    Answers answers;
    // There is no step after No, so a folder dialog opened in spite of it would stay unanswered.
    answers.steps << press(QMessageBox::No);
    answers.start();
    CUI().offerToUpdateSnapTrailPaths();
    EXPECT_EQ(answers.seen.size(), 1);
    EXPECT_EQ(image(s), QStringLiteral("/gone/a/a.png"));

    // Nothing missing: no question at all.
    s->setProperty(QStringLiteral("Image"), QString());
    bool asked = false;
    // The callback allows for a null window and counts just a real one. A box that does open is
    // declined, so the test fails on the flag and does not hang.
    uitest::onNextModal([&](QWidget* modal) {
        asked = modal != nullptr;
        if (auto* box = qobject_cast<QMessageBox*>(modal)) box->button(QMessageBox::No)->click();
    }, 300);
    CUI().offerToUpdateSnapTrailPaths();
    // The condition is never true, so this waits the full 400, longer than the 300 given to the
    // watcher. The watcher is thus done before `asked`, which it holds by reference, goes out of
    // scope.
    ostreltest::waitFor([] { return false; }, 400);
    EXPECT_FALSE(asked);
}

// Without mass-spectrometer data the laser-log action says so once and opens no file dialog.
TEST_F(ImagePathsTest, LaserLogImportNeedsMassSpectrometerDataFirst)
{
    // A missing beam vector and an empty one both count as no data. Checked first, because the
    // refusal below depends on it.
    ASSERT_EQ(Session().data()->totalBeam() ? Session().data()->totalBeam()->n_elem : 0u, 0u);
    Answers answers;
    answers.steps << press(QMessageBox::Ok);
    answers.start();
    CommonUI::importLaserLog();
    ASSERT_EQ(answers.seen.size(), 1);
    EXPECT_EQ(answers.seen.first(), QStringLiteral("box:You must import mass-spectrometer data before importing the laser log file."));
}

} // namespace
