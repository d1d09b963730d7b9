/*
 * Checks FilesTableModel, which lists the imported files of one kind held by a data manager. The
 * fixture opens a new session and fills its data manager with two mass spectrometer files and
 * three laser logs, and each test then builds a model on it. Changing the kind takes setFileType
 * followed by resetModel. Files added later become rows only once addFile announces them, and
 * replacing the session empties the table.
 */
#include "modeltesting.h"

#include "datamanager/datamanager.h"
#include "datamanager/importedlaserlogfile.h"
#include "datamanager/importedmsfile.h"
#include "models/filestablemodel.h"
#include "records/samplemetadata.h"

#include <QDateTime>
#include <QSignalSpy>

namespace {

class FilesTable : public ::testing::Test
{
public:
    void SetUp() override
    {
        // Must come before data is fetched, because the data manager is taken from the current
        // session.
        modeltest::newSession();
        data = Session().data();
        loaded = QDateTime(QDate(2024, 3, 1), QTime(9, 30, 0));
        // The first two numbers are times in seconds since the epoch; the table shows 1000 as a
        // date in column 1. The 600 comes back in column 4, and the number of channel names in
        // column 5.
        auto first = QSharedPointer<ImportedMassSpecFile>::create(1000.0, 1060.0, QDir("/runs/day1/A.csv"), loaded, 600,
                                                                  QStringList{"Pb206", "Pb207", "U238"});
        first->setListOfSamples({"<b>STD</b>", "A1-1"});
        auto second = QSharedPointer<ImportedMassSpecFile>::create(2000.0, 2060.0, QDir("/runs/day1/B.csv"), loaded, 10,
                                                                   QStringList{"Mg24"});
        data->appendFileToFileList(first);
        data->appendFileToFileList(second);
        // Each log starts 100 seconds after the previous one and lasts 50, so log 2 runs from 200
        // to 250. File and sample names carry the index, which lets a test tell the rows apart.
        for (int i = 0; i < 3; ++i) {
            auto sample = QSharedPointer<LaserLogSample>::create();
            sample->setSampleName(QString("spot%1").arg(i));
            data->appendFileToFileList(QSharedPointer<ImportedLaserLogFile>::create(
                100.0 * i, 100.0 * i + 50, QDir(QString("/logs/log%1.csv").arg(i)), loaded,
                QList<QSharedPointer<LaserLogSample>>{sample}, 1.5, QHash<QString, OstrelArray>()));
        }
        ostreltest::processEvents();
    }
    // Borrowed from the session opened in SetUp, so it must not be used after a test opens another
    // one.
    DataManager* data = nullptr;
    QDateTime loaded;
};

TEST_F(FilesTable, MassSpecColumnsListsAndEscapedToolTips)
{
    // No file type is set here: a new model lists the mass spectrometer files.
    FilesTableModel model(data);
    modeltest::CheckedModel checked(&model);
    ASSERT_EQ(model.rowCount(), 2);
    ASSERT_EQ(model.columnCount(), 9);
    EXPECT_EQ(model.headerData(5, Qt::Horizontal).toString(), "# of Channels");
    EXPECT_FALSE(model.headerData(9, Qt::Horizontal).isValid());
    EXPECT_EQ(model.index(0, 0).data().toString(), "A.csv");
    EXPECT_EQ(model.index(0, 0).data(Qt::ToolTipRole).toString(), "/runs/day1/A.csv");
    // The expected text is built with the same local-time conversion, so the check does not depend
    // on the time zone of the machine.
    EXPECT_EQ(model.index(0, 1).data().toString(), QDateTime::fromSecsSinceEpoch(1000).toString("yyyy-MM-dd hh:mm:ss"));
    EXPECT_EQ(model.index(0, 3).data().toString(), "2024-03-01 09:30:00");
    EXPECT_EQ(model.index(0, 4).data().toInt(), 600);
    EXPECT_EQ(model.index(0, 5).data().toInt(), 3);
    EXPECT_EQ(model.index(0, 6).data().toString(), "Pb206, Pb207, U238");
    // The font tag makes Qt treat the tooltip as rich text, which it can wrap over several lines.
    // That is also why names have to be escaped.
    EXPECT_EQ(model.index(0, 6).data(Qt::ToolTipRole).toString(), "<font>Pb206, Pb207, U238</font>");
    // A sample name holding markup is shown as written, not interpreted.
    EXPECT_EQ(model.index(0, 7).data(Qt::ToolTipRole).toString(), "<font>&lt;b&gt;STD&lt;/b&gt;, A1-1</font>");
    EXPECT_EQ(model.index(1, 7).data().toString(), "");
    EXPECT_FALSE(model.index(1, 2).data(Qt::ToolTipRole).isValid());
    // value() gives a null pointer if the variant holds another type, so this checks the concrete
    // file class as well.
    EXPECT_TRUE(model.index(1, 0).data(Qt::UserRole).value<QSharedPointer<ImportedMassSpecFile>>());
    EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
}

TEST_F(FilesTable, LaserLogsAndOtherTypes)
{
    FilesTableModel model(data);
    // The tests pair this with resetModel before reading, since both the rows and the columns
    // depend on the kind.
    model.setFileType(OstrelImportedFile::LaserLog);
    model.resetModel();
    modeltest::CheckedModel checked(&model);
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.columnCount(), 12);
    EXPECT_EQ(model.headerData(5, Qt::Horizontal).toString(), QString::fromUtf8("Widths (µm)"));
    EXPECT_EQ(model.index(2, 0).data().toString(), "log2.csv");
    EXPECT_DOUBLE_EQ(model.index(2, 4).data().toDouble(), 1.5);
    EXPECT_EQ(model.index(2, 10).data().toString(), "spot2");
    EXPECT_EQ(model.index(2, 10).data(Qt::ToolTipRole).toString(), "<font>spot2</font>");
    EXPECT_TRUE(model.index(0, 0).data(Qt::UserRole).value<QSharedPointer<ImportedLaserLogFile>>());

    model.setFileType(OstrelImportedFile::MassSpec);
    model.resetModel();
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.columnCount(), 9);
    // 7 is neither of the two kinds used above. The rows then fall back to the logs, but no
    // columns are defined for it.
    model.setFileType(OstrelImportedFile::FileType(7));
    model.resetModel();
    EXPECT_EQ(model.rowCount(), 3) << "other types list the laser logs";
    EXPECT_EQ(model.columnCount(), 0);
}

TEST_F(FilesTable, AnnouncementsMoveTheRowsAndWrongOnesReset)
{
    FilesTableModel model(data);
    modeltest::CheckedModel checked(&model);
    auto third = QSharedPointer<ImportedMassSpecFile>::create(3000.0, 3060.0, QDir("/runs/C.csv"), loaded, 5, QStringList{"Ca43"});
    data->appendFileToFileList(third);
    EXPECT_EQ(model.rowCount(), 2) << "unannounced files are not rows yet";
    // The third file has index 2, right after the two from the fixture.
    model.addFile(third, 2);
    EXPECT_EQ(model.rowCount(), 3);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    // Row 9 does not exist among the three, so the model resets instead of removing a row. The
    // file is still in the data manager, and the table keeps three rows.
    model.removeFile(third, 9);
    EXPECT_EQ(resets.count(), 1);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.refreshData();
    ASSERT_EQ(changed.count(), 1);
    // Argument 1 of dataChanged is the bottom right corner: with 3 rows and 9 columns, that is row
    // 2, column 8.
    EXPECT_EQ(changed.first().at(1).toModelIndex(), model.index(2, 8));

    modeltest::newSession();
    ostreltest::processEvents();
    EXPECT_EQ(model.rowCount(), 0);
}

} // namespace
