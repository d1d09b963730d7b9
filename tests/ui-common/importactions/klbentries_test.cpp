// The KLB entry dialog: proposed ticks, the answer in the session properties, one answer per
// archive when a list holds several, and archives that cannot be read.

#include "../uitesthelpers.h"
#include "klbtestarchive.h"

#include "commonui/importchain.h"
#include "commonui/klbentrydialog.h"

#include "klb/klbfile.h"
#include "log/log.h"
#include "plugins/pluginmanager.h"
#include "sessionmanager.h"
#include "testenv.h"

#include <QDialog>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

using klbtest::ArchiveBuilder;
using klbtest::indexXml;

const QString kLogHeader = QStringLiteral(
    "Timestamp, Sequence Number, SubPoint Number, Vertex Number, Comment, X(um), Y(um), Intended X(um), "
    "Intended Y(um), Scan Velocity (um/s), Laser State, Laser Rep. Rate (Hz), Spot Type, Spot Size (um), "
    "Spot Angle (deg), MFC1 (mL/min), MFC2 (mL/min), Cell Pressure (kPa), Z(um)");

// A log of one spot named `name`, starting `start` seconds after 14:30 and lasting `length` seconds.
QByteArray logText(int start, int length, const QString& name)
{
    const auto row = [](int seconds, const QString& comment, const QString& state) {
        const QString stamp = QDateTime(QDate(2020, 11, 12), QTime(14, 30)).addSecs(seconds).toString(
            QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
        return QStringLiteral("%1,1,0,1,%2,1000,2000,0,0,10,%3,10,Spot,35,0,0.8,0.1,101.3,5").arg(stamp, comment, state);
    };
    return (kLogHeader + "\n" + row(start, name, "Off") + "\n" + row(start + 1, "", "On") + "\n" +
            row(start + length, "", "Off") + "\n")
        .toUtf8();
}

class KLBEntriesTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        CUI();
        Plugins().findPlugins(); // the Agilent importer makes "*.csv" a data-file pattern
    }
    // Data entries of the patterns "Spot 1" (small) and "Line" (large); logs of "Spot 1" (long),
    // of "Other" and of "Line" (short).
    QString writeArchive(const QString& name)
    {
        ArchiveBuilder b;
        b.addIndex(indexXml({{QStringLiteral("Spot 1"), QStringLiteral("abc"), {}},
                             {QStringLiteral("Line"), QStringLiteral("p2"), {}}}))
            .add(QStringLiteral("ScanData/abc/run.csv"), "t,v\n1,2\n", ArchiveBuilder::Store)
            .add(QStringLiteral("ScanData/p2/line.csv"), QByteArray(5000, 'x'), ArchiveBuilder::Store)
            .add(QStringLiteral("AlmanacData/LaserLog/spot.csv"), logText(0, 600, QStringLiteral("Spot 1")))
            .add(QStringLiteral("AlmanacData/LaserLog/other.csv"), logText(700, 120, QStringLiteral("Other")))
            .add(QStringLiteral("AlmanacData/LaserLog/line.csv"), logText(900, 60, QStringLiteral("Line")));
        const QString path = dir.filePath(name);
        EXPECT_TRUE(b.write(path));
        return path;
    }
    QTemporaryDir dir;
};

QStringList checkedColumn(QTableWidget* table, int column)
{
    QStringList texts;
    for (int row = 0; row < table->rowCount(); ++row)
        if (table->item(row, 0)->checkState() == Qt::Checked) texts << table->item(row, column)->text();
    return texts;
}

TEST_F(KLBEntriesTest, DialogProposesEveryDataEntryAndTheLogsOfItsPatterns)
{
    const KLBFile archive(writeArchive(QStringLiteral("a.KLB")));
    std::unique_ptr<QDialog> dialog(klbentries::buildDialog(archive));
    auto* data = dialog->findChild<QTableWidget*>(QStringLiteral("DataFilesTable"));
    auto* logs = dialog->findChild<QTableWidget*>(QStringLiteral("LogFilesTable"));
    ASSERT_TRUE(data && logs);
    // Largest first: 5000 bytes are 4.88281 KB (5000 / 1024 to six digits).
    ASSERT_EQ(data->rowCount(), 2);
    EXPECT_EQ(data->item(0, 1)->text(), QStringLiteral("ScanData/p2/line.csv"));
    EXPECT_EQ(data->item(0, 2)->text(), QStringLiteral("4.88281"));
    EXPECT_EQ(checkedColumn(data, 1).size(), 2);
    // Longest first (600 s = 10 min); "Other" names no pattern and starts unchecked.
    ASSERT_EQ(logs->rowCount(), 3);
    EXPECT_EQ(logs->item(0, 0)->text(), QStringLiteral("AlmanacData/LaserLog/spot.csv"));
    EXPECT_EQ(logs->item(0, 3)->text(), QStringLiteral("10"));
    EXPECT_EQ(logs->item(0, 1)->text(), QStringLiteral("2020-11-12 14:30:00.000"));
    EXPECT_EQ(checkedColumn(logs, 0),
              (QStringList{QStringLiteral("AlmanacData/LaserLog/spot.csv"), QStringLiteral("AlmanacData/LaserLog/line.csv")}));
    for (const char* theme : {"dark", "light"}) {
        uitest::applyTheme(QString::fromLatin1(theme));
        dialog->show();
        uitest::saveScreenshot(dialog.get(), QStringLiteral("klb_entry_dialog_%1").arg(QString::fromLatin1(theme)));
    }
}

TEST_F(KLBEntriesTest, AcceptedChoiceLandsInTheSessionAndCancelLeavesItEmpty)
{
    const QString path = writeArchive(QStringLiteral("b.KLB"));
    uitest::onNextModal([](QWidget* modal) {
        auto* logs = modal->findChild<QTableWidget*>(QStringLiteral("LogFilesTable"));
        logs->item(0, 0)->setCheckState(Qt::Unchecked);
        static_cast<QDialog*>(modal)->accept();
    });
    QStringList files;
    QStringList logs;
    EXPECT_EQ(klbentries::chooseEntries(path, &files, &logs), klbentries::Accepted);
    EXPECT_EQ(Session().property("KLBImportFiles").toStringList(),
              (QStringList{QStringLiteral("ScanData/p2/line.csv"), QStringLiteral("ScanData/abc/run.csv")}));
    EXPECT_EQ(Session().property("KLBImportLogs").toStringList(), QStringList{QStringLiteral("AlmanacData/LaserLog/line.csv")});

    uitest::onNextModal([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
    EXPECT_EQ(klbentries::chooseEntries(path, &files, &logs), klbentries::Cancelled);
    EXPECT_FALSE(Session().property("KLBImportFiles").isValid());
    EXPECT_FALSE(Session().property("KLBImportLogs").isValid());
}

TEST_F(KLBEntriesTest, ArchivesThatAreNoZipOrCutShortAreReportedAndLeftOut)
{
    const QString notZip = dir.filePath(QStringLiteral("text.KLB"));
    QFile f(notZip);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("this is no archive");
    f.close();
    const QString good = writeArchive(QStringLiteral("whole.KLB"));
    QByteArray bytes = klbtest::readAll(good);
    const QString cut = dir.filePath(QStringLiteral("cut.KLB"));
    klbtest::writeAll(cut, bytes.left(bytes.size() / 2));
    for (const QString& path : {notZip, cut}) {
        SCOPED_TRACE(path.toStdString());
        int errors = 0;
        for (const auto& e : OvLog().entries())
            if (e->type() == LogEntry::Error) ++errors;
        QStringList files;
        QStringList logs;
        EXPECT_EQ(klbentries::chooseEntries(path, &files, &logs), klbentries::Unreadable);
        int after = 0;
        for (const auto& e : OvLog().entries())
            if (e->type() == LogEntry::Error) ++after;
        EXPECT_EQ(after, errors + 1);
    }
    // In a list, the unreadable archive is dropped and the other entries go on (none here is read by
    // an importer, so nothing runs, and no dialog waits).
    CommonUI::processImportFileList({notZip});
    EXPECT_FALSE(importchain::chainRunning());
}

} // namespace
