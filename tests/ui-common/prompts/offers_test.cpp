// The reference-material offer after a session load: "Import once" into the session, "Import
// permanently" into the folder, and names from the session file that must not leave the folder.

#include "../uitesthelpers.h"

#include "commonui/commonui.h"

#include "log/log.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "sessionmanager.h"
#include "testenv.h"

#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QJsonDocument>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The smallest map these tests use as a readable material: a name inside "Properties". The
// unreadable one further down lacks that part.
QVariantMap material(const QString& name)
{
    return QVariantMap{{QStringLiteral("Properties"), QVariantMap{{QStringLiteral("Name"), name}}}};
}

class RMOfferTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CUI(); // built first: its start-up entries must not count as the offer's
        ASSERT_TRUE(root.isValid());
        // The material folder sits one level below the temporary root, so a file written to its
        // parent would still land where the test can see it.
        QDir(root.path()).mkpath(QStringLiteral("rms"));
        QSettings().setValue(QStringLiteral("Paths/ReferenceMaterialPath"), root.filePath(QStringLiteral("rms")));
        // Set anew for each test, because the check box in the dialog changes this stored value.
        QSettings().setValue(QStringLiteral("ImportSessionRMData"), true);
    }
    // Runs the offer; `act` works on the open dialog, then the dialog is closed.
    void offer(const QVariantMap& m, const QStringList& names, std::function<void(QDialog*)> act)
    {
        // `act` runs while the dialog is open. The click on CloseRM then ends the modal call, so
        // offer() returns when both are done and the caller can check results at once.
        uitest::onNextModal([act](QWidget* modal) {
            auto* dialog = qobject_cast<QDialog*>(modal);
            ASSERT_TRUE(dialog);
            act(dialog);
            dialog->findChild<QPushButton*>(QStringLiteral("CloseRM"))->click();
        });
        CUI().offerToImportRMData(m, names);
    }
    QTemporaryDir root;
};

TEST_F(RMOfferTest, PermanentImportWritesOnlyPlainNamesInsideTheFolder)
{
    // 300 characters are more than the 255 that common file systems allow for one file name.
    const QString longName(300, QLatin1Char('n'));
    // One usable name and four to refuse: a step up to the parent, a subfolder, an empty name and
    // one that is too long.
    const QStringList names{QStringLiteral("GoodRM"), QStringLiteral("../x"), QStringLiteral("a/b"), QString(), longName};
    QVariantMap m;
    for (const QString& n : names)
        m.insert(n, material(n));
    // The log is shared and keeps entries from earlier, so the test compares counts from before
    // and after the offer.
    int warningsBefore = 0;
    for (const auto& e : OvLog().entries())
        if (e->type() == LogEntry::Warning) ++warningsBefore;
    offer(m, names, [](QDialog* dialog) {
        dialog->findChild<QListWidget*>(QStringLiteral("RMList"))->selectAll();
        dialog->findChild<QPushButton*>(QStringLiteral("ImportPermanently"))->click();
    });
    const QDir folder(root.filePath(QStringLiteral("rms")));
    // Hidden files are listed too, since an empty name with the suffix would become ".json", which
    // a plain listing leaves out on Unix.
    EXPECT_EQ(folder.entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("GoodRM.json")});
    // Looks one level up, where "../x" would have ended.
    EXPECT_EQ(QDir(root.path()).entryList(QDir::Files | QDir::Hidden), QStringList()) << "nothing beside the folder";
    QFile written(folder.filePath(QStringLiteral("GoodRM.json")));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(written.readAll()).toVariant().toMap(), material(QStringLiteral("GoodRM")));
    int warnings = 0;
    for (const auto& e : OvLog().entries())
        if (e->type() == LogEntry::Warning) ++warnings;
    // Each of the four refused names leaves one warning, and GoodRM adds none.
    EXPECT_EQ(warnings, warningsBefore + 4);
}

TEST_F(RMOfferTest, ImportOnceAddsToTheSessionAndDoNotAskIsStoredInverted)
{
    offer({{QStringLiteral("SessionOnlyRM"), material(QStringLiteral("SessionOnlyRM"))}},
          {QStringLiteral("SessionOnlyRM")}, [](QDialog* dialog) {
              dialog->findChild<QListWidget*>(QStringLiteral("RMList"))->selectAll();
              dialog->findChild<QPushButton*>(QStringLiteral("ImportOnce"))->click();
              uitest::saveScreenshot(dialog, QStringLiteral("rm_offer_after_import_once"));
              // Looked up by type alone, which gives the first check box found in the dialog.
              auto* box = dialog->findChild<QCheckBox*>();
              // Ticking the box stores false under ImportSessionRMData. The second click unticks
              // it, so true must be back when the dialog has closed.
              box->click();
              EXPECT_FALSE(QSettings().value(QStringLiteral("ImportSessionRMData")).toBool());
              box->click();
          });
    EXPECT_TRUE(QSettings().value(QStringLiteral("ImportSessionRMData")).toBool());
    EXPECT_TRUE(Session().RMs()->referenceMaterialNames().contains(QStringLiteral("SessionOnlyRM")));
    // Importing once goes into the session alone and writes no file to the folder.
    EXPECT_TRUE(QDir(root.filePath(QStringLiteral("rms"))).entryList(QDir::Files).isEmpty());
}

// A material the session carries in a form that does not read is one error; the others still come in.
TEST_F(RMOfferTest, ImportOnceOfAnUnreadableMaterialIsOneError)
{
    // Counts afresh at each call, so the same lambda serves before and after the offer.
    const auto errors = [] {
        int n = 0;
        for (const auto& e : OvLog().entries())
            if (e->type() == LogEntry::Error) ++n;
        return n;
    };
    const int before = errors();
    // "Broken" comes before "FineRM" both in the list and in map order, so the good material is
    // reached after the failure. This shows that one bad entry does not end the import.
    offer({{QStringLiteral("Broken"), QVariantMap{{QStringLiteral("x"), 1}}},
           {QStringLiteral("FineRM"), material(QStringLiteral("FineRM"))}},
          {QStringLiteral("Broken"), QStringLiteral("FineRM")}, [](QDialog* dialog) {
              dialog->findChild<QListWidget*>(QStringLiteral("RMList"))->selectAll();
              dialog->findChild<QPushButton*>(QStringLiteral("ImportOnce"))->click();
          });
    EXPECT_EQ(errors(), before + 1);
    EXPECT_TRUE(Session().RMs()->referenceMaterialNames().contains(QStringLiteral("FineRM")));
    EXPECT_FALSE(Session().RMs()->referenceMaterialNames().contains(QStringLiteral("Broken")));
}

} // namespace
