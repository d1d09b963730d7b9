/*
 * Tests how channels of time-of-flight files are listed, ticked, stored and imported. ICPTOFIO and
 * VitesseIO get channel names from a file through importer plugins, TOFChannelsWidget stores the
 * ticked ones in QSettings, and TOFImportMoreDialog imports further channels of a file already
 * loaded. Small text files stand for measurements. The test importer copies the stored choice it
 * finds into the session property "tofImportedChannels", which shows what was in force during an
 * import.
 */
#include "modalanswers.h"

#include "commonui/commonui.h"
#include "datamanager/datamanager.h"
#include "datamanager/importedmsfile.h"
#include "filedialogs.h"
#include "plugins/pluginmanager.h"
#include "records/timeseriesdata.h"
#include "sessionmanager.h"
#include "testenv.h"
#include "widgets/databrowser/tofchannels.h"
#include "../uitesthelpers.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Before any scan has loaded the stand-in importers (this suite comes first), a scan of the other
// kinds only: neither importer can be made.
TEST(TOFWithoutImporters, ListingsAndTheImportMoreDialogSayThereIsNoPlugin)
{
    CUI();
    // With only this type enabled, the scan below passes over the importers.
    Plugins().enablePluginTypes({QStringLiteral("drs")});
    Plugins().findPlugins();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("run.h5"));
    {
        // The inner block closes the file, and so flushes it, before anything reads it.
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        // The content is in the format that the test importer accepts, so the warning can come
        // only from the missing plugin.
        f.write("ICPTOF\nPb208\n");
    }
    struct Case {
        bool vitesse;
        QString warning;
    };
    const Case cases[] = {{false, QStringLiteral("Could not create icpTOF import plugin instance.")},
                          {true, QStringLiteral("Could not create Vitesse import plugin instance.")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vitesse);
        QString shown;
        // Queued anew in each round, since getOptions() opens a blocking box each time.
        modalanswers::answerNext<QMessageBox>([&shown](QMessageBox* box) {
            shown = box->text();
            box->accept();
        });
        // The two branches of the conditional have unrelated pointer types. The cast of one to the
        // base class gives them a common type, to which the other converts.
        std::unique_ptr<TOFChannelsIO> io(c.vitesse ? static_cast<TOFChannelsIO*>(new VitesseIO) : new ICPTOFIO);
        EXPECT_TRUE(io->getOptions(path).isEmpty());
        EXPECT_EQ(shown, c.warning);
    }
    // The dialog opens all the same, empty and without an importer; OK does nothing.
    modalanswers::answerNext<QMessageBox>([](QMessageBox* box) { box->accept(); });
    auto file = QSharedPointer<ImportedMassSpecFile>::create(0.0, 1.0, QDir(path), QDateTime::currentDateTime(), 1,
                                                             QStringList{QStringLiteral("Pb208")});
    // The machine name decides which kind of importer the dialog looks for.
    file->setMachineName(QStringLiteral("icpTOF"));
    TOFImportMoreDialog dialog(file);
    EXPECT_FALSE(dialog.hasImporter());
    EXPECT_EQ(dialog.listWidget()->count(), 0);
    EXPECT_FALSE(dialog.doImport());
    // The enabled types apply to the whole process, so they are widened again for the later
    // suites, whose own scan must find the importers.
    Plugins().enablePluginTypes({QStringLiteral("importer"), QStringLiteral("exporter"), QStringLiteral("drs"),
                                 QStringLiteral("qaqc"), QStringLiteral("ui")});
}

// Gives each test a new session, a temporary folder and settings without a stored choice.
class TOFChannels : public ::testing::Test
{
public:
    // Runs once per suite, and again for the suite derived from this one, which inherits it.
    static void SetUpTestSuite()
    {
        CUI();
        Plugins().findPlugins();
    }
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(Session().newSession());
        // QSettings outlives the tests, so ticks or a path stored by one would otherwise show up
        // in the next.
        QSettings().remove(QStringLiteral("icpTOF/Channels"));
        QSettings().remove(QStringLiteral("Vitesse/Channels"));
        QSettings().remove(QStringLiteral("LastPath"));
        // Setting an invalid variant removes a dynamic property, so a valid value later proves
        // that the importer ran.
        Session().setProperty("tofImportedChannels", QVariant());
    }

    QString write(const QString& name, const QByteArray& text) const
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(text);
        return path;
    }

    QString tofFile(const QStringList& labels, const QString& name = QStringLiteral("run.h5")) const
    {
        // The first line is what correctFormat() compares, and readLabels() takes each further
        // non-empty line as a channel.
        return write(name, "ICPTOF\n" + labels.join(QLatin1Char('\n')).toUtf8() + "\n");
    }

    // Reads hidden items as well, in list order, whatever order they were ticked in.
    static QStringList texts(QListWidget* list, bool tickedOnly = false)
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            if (!tickedOnly || list->item(i)->checkState() == Qt::Checked) out << list->item(i)->text();
        return out;
    }

    static void runMenu(TOFChannelsWidget& w, const QString& entry)
    {
        for (QAction* a : w.toolButton()->menu()->actions())
            if (a->text() == entry) a->trigger();
    }

    QTemporaryDir dir;
};

TEST_F(TOFChannels, ListingTwiceAddsTheChannelsAgainWithTheStoredTicks)
{
    QSettings().setValue(QStringLiteral("icpTOF/Channels"), QStringList{"Pb208", "U238"});
    const QString file = tofFile({"Pb206", "Pb208", "U238"});
    TOFChannelsWidget w(new ICPTOFIO);
    w.loadOptions(file);
    w.loadOptions(file);
    EXPECT_EQ(texts(w.listWidget()), (QStringList{"Pb206", "Pb208", "U238", "Pb206", "Pb208", "U238"}));
    EXPECT_EQ(texts(w.listWidget(), true), (QStringList{"Pb208", "U238", "Pb208", "U238"}));
    // Counts ticked items, not distinct names: two channels ticked in each of the two listings
    // make 4.
    EXPECT_EQ(w.countLabel()->text(), QStringLiteral("4 channels selected"));
    // A successful icpTOF listing is where the next file dialog starts.
    EXPECT_EQ(QSettings().value(QStringLiteral("LastPath")).toString(), file);
    w.resize(312, 492);
    uitest::saveScreenshot(&w, QStringLiteral("tof_channels"));
}

TEST_F(TOFChannels, TheToggleEntriesFlipTheirChannels)
{
    struct Case {
        const char* entry;
        QStringList channels;
        QStringList ticked;
    };
    // Fe56 and U238 are a symbol followed by a mass, so they count as regular. 40Ar has the number
    // first, Total has none, and Fe1000 has the right shape but is ticked all the same. Each case
    // starts with nothing ticked, so the expected list is exactly what the entry switched on.
    const Case cases[] = {
        {"Toggle irregular", {"Fe56", "40Ar", "Total", "U238", "Fe1000"}, {"40Ar", "Total", "Fe1000"}},
        // Fe56 (91.75 %) and Pb208 (52.4 %) are the most abundant isotopes of their elements.
        {"Toggle most abundant", {"Fe54", "Fe56", "Pb206", "Pb208"}, {"Fe56", "Pb208"}},
        {"Check all", {"A1", "B2"}, {"A1", "B2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        TOFChannelsWidget w(new ICPTOFIO);
        w.loadOptions(tofFile(c.channels));
        runMenu(w, QLatin1String(c.entry));
        EXPECT_EQ(texts(w.listWidget(), true), c.ticked);
        EXPECT_EQ(w.countLabel()->text(), QStringLiteral("%1 channels selected").arg(c.ticked.size()));
        runMenu(w, QStringLiteral("Uncheck all"));
        EXPECT_TRUE(texts(w.listWidget(), true).isEmpty());
    }
}

TEST_F(TOFChannels, ToggleSelectedFlipsTheHighlightedItems)
{
    // B2 starts ticked through the stored choice. Flipping the highlighted A1 and B2 ticks the
    // first and clears the second, while C3 is not highlighted and stays unticked.
    QSettings().setValue(QStringLiteral("icpTOF/Channels"), QStringList{"B2"});
    TOFChannelsWidget w(new ICPTOFIO);
    w.loadOptions(tofFile({"A1", "B2", "C3"}));
    w.listWidget()->item(0)->setSelected(true);
    w.listWidget()->item(1)->setSelected(true);
    runMenu(w, QStringLiteral("Toggle selected"));
    EXPECT_EQ(texts(w.listWidget(), true), QStringList{"A1"});
}

TEST_F(TOFChannels, SaveStoresTheTickedChannelsAndRestoreDefaultsClearsThem)
{
    TOFChannelsWidget w(new ICPTOFIO);
    // The checks of isVisible() below tell whether a button closed the widget, which needs it to
    // be shown first.
    w.show();
    w.loadOptions(tofFile({"A1", "B2", "C3"}));
    w.listWidget()->item(2)->setCheckState(Qt::Checked);
    // Ticked after C3, yet the stored list has A1 first: saving follows the order of the list.
    w.listWidget()->item(0)->setCheckState(Qt::Checked);
    EXPECT_EQ(w.countLabel()->text(), QStringLiteral("2 channels selected"));
    // Clears the stored choice only. The widget stays open and its ticks stay as they are, so a
    // Save afterwards stores them again.
    w.buttonBox()->button(QDialogButtonBox::RestoreDefaults)->click();
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(QSettings().value(QStringLiteral("icpTOF/Channels")).toStringList().isEmpty());
    EXPECT_EQ(texts(w.listWidget(), true), (QStringList{"A1", "C3"}));
    w.buttonBox()->button(QDialogButtonBox::Save)->click();
    EXPECT_EQ(QSettings().value(QStringLiteral("icpTOF/Channels")).toStringList(), (QStringList{"A1", "C3"}));
    EXPECT_FALSE(w.isVisible());
}

TEST_F(TOFChannels, ACancelledFileDialogAddsNothing)
{
    TOFChannelsWidget w(new ICPTOFIO);
    // Cancelling leaves the list empty and raises no warning, so no answer for a message box is
    // queued.
    modalanswers::answerNext<QFileDialog>([](QFileDialog* d) { d->reject(); });
    w.fromFileButton()->click();
    EXPECT_EQ(w.listWidget()->count(), 0);
    EXPECT_EQ(w.countLabel()->text(), QStringLiteral("0 channels selected"));
}

TEST_F(TOFChannels, TheFileDialogPicksTheFile)
{
    const QString file = tofFile({"Ca44"});
    TOFChannelsWidget w(new ICPTOFIO);
    modalanswers::answerNext<QFileDialog>([file](QFileDialog* d) {
        ostreltest::typeIntoFileDialog(d, file);
        QMetaObject::invokeMethod(d, "accept");
    });
    w.fromFileButton()->click();
    EXPECT_EQ(texts(w.listWidget()), QStringList{"Ca44"});
}

TEST_F(TOFChannels, BadListingsGiveOneWarningAndNoChannels)
{
    struct Case {
        const char* label;
        bool vitesse;
        QString path;
        QString warning;
    };
    // The first file lacks the ICPTOF line. The missing one cannot be opened, which the importer
    // reports as the same wrong format. For Vitesse the suffix decides, so .txt is refused
    // whatever it holds.
    const Case cases[] = {
        {"wrong format", false, write("plain.h5", "not a tof file\nA1\n"),
         QStringLiteral("Selected file does not seem to be in icpTOF h5 format.")},
        {"missing file", false, dir.filePath("none.h5"), QStringLiteral("Selected file does not seem to be in icpTOF h5 format.")},
        {"vitesse wrong format", true, write("data.txt", "Fe56\n"),
         QStringLiteral("Selected file does not seem to be in Vitesse format.")},
        // A "file" that cannot be read: an empty list and no message.
        {"vitesse unreadable", true, dir.filePath("folder.csv"), QString()},
    };
    // A folder with the suffix .csv passes the format check by name, but cannot be opened as a
    // file.
    QDir(dir.path()).mkdir(QStringLiteral("folder.csv"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QString shown;
        // Where no box is expected, the helper gets a much shorter limit than the 5000 it gets for
        // a real warning.
        modalanswers::answerNext<QMessageBox>([&shown](QMessageBox* box) {
            shown = box->text();
            box->accept();
        }, c.warning.isEmpty() ? 300 : 5000);
        std::unique_ptr<TOFChannelsIO> io(c.vitesse ? static_cast<TOFChannelsIO*>(new VitesseIO) : new ICPTOFIO);
        EXPECT_TRUE(io->getOptions(c.path).isEmpty());
        // The condition is never true, so the full time passes. 400 is longer than the limit of
        // 300 above, so a late box would still be caught before shown is compared.
        ostreltest::waitFor([] { return false; }, c.warning.isEmpty() ? 400 : 0);
        EXPECT_EQ(shown, c.warning);
    }
}

TEST_F(TOFChannels, VitesseFilesAreReadWholeOrThroughTheirInnerFile)
{
    VitesseIO io;
    // Only the first line names channels. It is split at commas alone, so "x [um]" stays one name,
    // and the numbers in the second line are left out.
    EXPECT_EQ(io.getOptions(write("plain.csv", "Fe56,Pb208,x [um]\n1,2,3\n")), (QStringList{"Fe56", "Pb208", "x [um]"}));
    // For a .vit file the importer names the inner file data.csv, and the channels come from that
    // file's content.
    EXPECT_EQ(io.getOptions(write("zipped.vit", "Cu63,Cu65\n")), (QStringList{"Cu63", "Cu65"}));
    // Only the icpTOF source remembers where it read.
    EXPECT_FALSE(QSettings().contains(QStringLiteral("LastPath")));
}

class TOFImportMore : public TOFChannels
{
public:
    // Builds the record of a file already imported. Only the path and machine name vary, and its
    // own channel Ca43 occurs in none of the listed files.
    QSharedPointer<OstrelImportedFile> loaded(const QString& path, const QString& machine)
    {
        auto file = QSharedPointer<ImportedMassSpecFile>::create(0.0, 1.0, QDir(path), QDateTime::currentDateTime(), 2,
                                                                 QStringList{QStringLiteral("Ca43")});
        file->setMachineName(machine);
        return file;
    }
    // Hidden items stay in the list, so item(i) in the tests below counts them too.
    static QStringList shown(QListWidget* list)
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            if (!list->item(i)->isHidden()) out << list->item(i)->text();
        return out;
    }
};

TEST_F(TOFImportMore, LoadedChannelsAreHiddenAndTheChoiceComesBackAfterTheImport)
{
    // Registers Pb208 as an input series of the session, which makes it a loaded channel that the
    // dialog hides.
    Session().data()->registerTimeSeries(
        TimeSeriesData::tsInput,
        QSharedPointer<TimeSeriesData>::create(QStringLiteral("Pb208"), TimeSeriesData::tsInput,
                                               QSharedPointer<OstrelArray>::create(OstrelArray{1, 2}),
                                               QSharedPointer<OstrelArray>::create(OstrelArray{3, 4})),
        false);
    QSettings().setValue(QStringLiteral("icpTOF/Channels"), QStringList{"Pb208"});
    // The machine name carries more than the kind: "icpTOF 2R" must still be taken as icpTOF.
    TOFImportMoreDialog dialog(loaded(tofFile({"Pb206", "Pb207", "Pb208"}), QStringLiteral("icpTOF 2R")));
    EXPECT_EQ(dialog.kind(), QStringLiteral("icpTOF"));
    EXPECT_TRUE(dialog.hasImporter());
    EXPECT_EQ(shown(dialog.listWidget()), (QStringList{"Pb206", "Pb207"}));
    dialog.listWidget()->item(1)->setCheckState(Qt::Checked);
    dialog.listWidget()->item(0)->setCheckState(Qt::Checked);
    // Ticks Pb207 and Pb206 and then clears Pb206 again, so tickedChannels() has to follow changes
    // in both directions and ends with Pb207 alone.
    dialog.listWidget()->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(dialog.tickedChannels(), QSet<QString>{"Pb207"});
    uitest::saveScreenshot(&dialog, QStringLiteral("tof_import_more"));
    EXPECT_TRUE(dialog.doImport());
    // The importer found Pb207 in the settings, while the check below finds Pb208 there again. The
    // dialog thus swaps its own choice in for the import and puts the stored one back.
    EXPECT_EQ(Session().property("tofImportedChannels").toStringList(), QStringList{"Pb207"});
    EXPECT_EQ(QSettings().value(QStringLiteral("icpTOF/Channels")).toStringList(), QStringList{"Pb208"});
}

TEST_F(TOFImportMore, NothingTickedImportsNothing)
{
    TOFImportMoreDialog dialog(loaded(tofFile({"Pb206"}), QStringLiteral("icpTOF")));
    EXPECT_FALSE(dialog.doImport());
    // The property is still unset, so the importer was never called. The settings key must not
    // appear either, not even with an empty list.
    EXPECT_FALSE(Session().property("tofImportedChannels").isValid());
    EXPECT_FALSE(QSettings().contains(QStringLiteral("icpTOF/Channels")));
}

TEST_F(TOFImportMore, AFailingImportWarnsAndRestoresTheChoice)
{
    QSettings().setValue(QStringLiteral("Vitesse/Channels"), QStringList{"Fe56"});
    // The "fail" in the file name makes the test importer throw, but only after it has recorded
    // the channels it read.
    TOFImportMoreDialog dialog(loaded(write("fail.csv", "Fe56,Fe57\n"), QStringLiteral("Vitesse 2")));
    EXPECT_EQ(dialog.kind(), QStringLiteral("Vitesse"));
    dialog.listWidget()->item(1)->setCheckState(Qt::Checked);
    QString warning;
    modalanswers::answerNext<QMessageBox>([&warning](QMessageBox* box) {
        warning = box->text();
        box->accept();
    });
    // The exception must not leave doImport(): it becomes a warning and a false result.
    EXPECT_FALSE(dialog.doImport());
    EXPECT_EQ(warning, QStringLiteral("There was a problem importing the selected channels. Perhaps they have already "
                                      "been imported?"));
    // Fe57 shows that the import had really started with the dialog's choice. The stored Fe56 has
    // to come back on the failing path too.
    EXPECT_EQ(Session().property("tofImportedChannels").toStringList(), QStringList{"Fe57"});
    EXPECT_EQ(QSettings().value(QStringLiteral("Vitesse/Channels")).toStringList(), QStringList{"Fe56"});
}

TEST_F(TOFImportMore, AFileOfAnotherKindGivesAnEmptyDialog)
{
    // The .csv suffix would suit the Vitesse importer, but the machine name alone decides the
    // kind, and this one fits neither.
    TOFImportMoreDialog dialog(loaded(write("x.csv", "Fe56\n"), QStringLiteral("Agilent 7900")));
    EXPECT_TRUE(dialog.kind().isEmpty());
    EXPECT_EQ(dialog.listWidget()->count(), 0);
    EXPECT_FALSE(dialog.hasImporter());
    EXPECT_FALSE(dialog.doImport());
}

} // namespace
