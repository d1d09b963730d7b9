// Objects that cross into Python: deleted ones raise instead of crashing, wrappers made on a pool
// thread deliver their signals, and what scripts hold of a vector stays readable when it changes.

#include "pythontestutil.h"

#include "datamanager/datamanager.h"
#include "sessionmanager.h"

#include <QObject>

TEST_F(PythonTest, ObjectDeletedByTheProgramRaisesInPython)
{
    auto* o = new QObject;
    o->setObjectName(QStringLiteral("first"));
    OvPy().mainModule().addObject(QStringLiteral("obj"), o);
    EXPECT_EQ(eval(QStringLiteral("obj.objectName")).toString(), QStringLiteral("first"));
    // Python still holds the name obj when the object goes away here, so the next attribute access
    // meets a wrapper with nothing behind it.
    delete o;
    // The script stores either result in outcome, so a wrapper that wrongly answers shows up as a
    // text mismatch below as well as a possible crash.
    run(QStringLiteral("try:\n"
                       "    obj.objectName\n"
                       "    outcome = 'reached freed memory'\n"
                       "except RuntimeError as e:\n"
                       "    outcome = str(e)\n"));
    EXPECT_EQ(eval(QStringLiteral("outcome")).toString(),
              QStringLiteral("The program's object behind this Python object has been deleted."));
    // A new object, wherever it lies, is a Python object of its own; the old one goes quietly.
    auto* second = new QObject;
    // The allocator may hand out the address just freed, while obj still names the stale wrapper.
    // A wrapper looked up by address alone would then answer for the wrong object.
    second->setObjectName(QStringLiteral("second"));
    OvPy().mainModule().addObject(QStringLiteral("obj2"), second);
    EXPECT_EQ(eval(QStringLiteral("obj2.objectName")).toString(), QStringLiteral("second"));
    // The two names end in different states: obj is dropped long after its object died, obj2 right
    // after. Neither release may touch the freed QObject.
    run(QStringLiteral("del obj"));
    delete second;
    run(QStringLiteral("del obj2"));
}

TEST_F(PythonTest, WrapperMadeInAThreadedRunDeliversItsSignals)
{
    ASSERT_TRUE(Session().newSession());
    ostreltest::processEvents();
    auto channel = QSharedPointer<TimeSeriesData>::create(QStringLiteral("Threaded"), TimeSeriesData::tsOutput,
                                                          QSharedPointer<OstrelArray>::create(OstrelArray{1.0}),
                                                          QSharedPointer<OstrelArray>::create(OstrelArray{2.0}));
    Session().data()->registerTimeSeries(TimeSeriesData::tsOutput, channel, false);
    // The recorder's done count runs on across both threaded runs, so the first wait expects 1 and
    // the second expects 2.
    PythonSignals s;
    OvPy().setThreaded(true);
    OvPy().evalString(QStringLiteral("heard = []\n"
                                     "w = data.timeSeries('Threaded')\n"
                                     "w.dataChanged.connect(lambda: heard.append(1))\n"));
    ASSERT_TRUE(ostreltest::waitFor([&] { return s.done == 1; }, 5000));
    ASSERT_FALSE(OvPy().hasError()) << s.err.toStdString();
    OvPy().setThreaded(false);
    // The data changes on the test's thread although w was made on a pool thread. Events are
    // processed before heard is counted, so that a queued delivery gets its turn.
    channel->setData(QSharedPointer<OstrelArray>::create(OstrelArray{3.0}));
    ostreltest::processEvents();
    EXPECT_EQ(eval(QStringLiteral("len(heard)")).toInt(), 1);
    // Released on a pool thread, the wrapper is deleted in its own thread later; nothing crashes.
    OvPy().setThreaded(true);
    OvPy().evalString(QStringLiteral("del w"));
    ASSERT_TRUE(ostreltest::waitFor([&] { return s.done == 2; }, 5000));
    ostreltest::processEvents();
    // The channel outlives the wrapper, so this change emits with the listener gone. A count of 2
    // would mean that the connection survived del w.
    channel->setData(QSharedPointer<OstrelArray>::create(OstrelArray{4.0}));
    ostreltest::processEvents();
    EXPECT_EQ(eval(QStringLiteral("len(heard)")).toInt(), 1);
}

// ---------------------------------------------------------------------------------------------------
// Views of vectors that the session changes in place. Every vector is above 32 MiB, so that a freed
// block is given back to the system and reading a dangling view faults at once.

#include "datamanager/importedlaserlogfile.h"
#include "datamanager/importedmsfile.h"
#include "hdf5/h5dataset.h"
#include "hdf5/h5file.h"
#include "hdf5/h5group.h"
#include "python/numpyexchange.h"
#include "python/ostrelpygil.h"
#include "python/pythonheaders.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <functional>

namespace {

namespace py = pybind11;

// At 8 bytes each this is 36,000,000 bytes, above the 33,554,432 of 32 MiB. On 64-bit systems
// glibc raises its threshold for mapping blocks separately no further than that, so a smaller
// vector could stay mapped after it is freed.
constexpr arma::uword kBig = 4'500'000; // 36 MB of doubles

// Gives n points 0.01 apart: times(1000, 10) runs from 1000.00 to 1000.09. n must be at least 1,
// because for 0 the range counts down from 0 to -1 and has two elements.
OstrelArray times(double from, arma::uword n)
{
    return from + arma::regspace<OstrelArray>(0, double(n) - 1) * 0.01;
}

// One file of U238 and Pb206 handed over as an importer does, with its record and sample.
void loadFile(const QString& path, double from, arma::uword n)
{
    DataManager* dm = Session().data();
    const OstrelArray time = times(from, n);
    OstrelArray u(n, arma::fill::value(1.0));
    OstrelArray pb(n, arma::fill::value(2.0));
    // The map holds addresses of local arrays, which are valid until this function returns.
    QHash<QString, OstrelArray*> data{{QStringLiteral("U238"), &u}, {QStringLiteral("Pb206"), &pb}};
    // Times are in seconds and Qt wants milliseconds, so 1000.0 becomes 1,000,000. The big file
    // ends at 45,999.99 s, well before the second one starts at 1e6 s.
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(qint64(time.front() * 1000.0));
    const QDateTime end = QDateTime::fromMSecsSinceEpoch(qint64(time.back() * 1000.0));
    const QStringList names{QStringLiteral("U238"), QStringLiteral("Pb206")};
    // A failed assertion returns from this helper alone; the test that called it goes on and meets
    // its own checks.
    ASSERT_TRUE(dm->addRawDataToInputData(path, names, data, &time, start, end, int(n), QStringLiteral("M")));
    auto record = QSharedPointer<ImportedMassSpecFile>::create(start, end, QDir(path), QDateTime::currentDateTime(),
                                                               int(n), names);
    record->setMachineName(QStringLiteral("M"));
    dm->appendFileToFileList(record);
    dm->calculateTotalBeam();
}

QSharedPointer<ImportedLaserLogFile> bigLaserLog()
{
    // The columns have equal length, and X_um sums to 5 * 4,500,000 = 22,500,000, which is far
    // from the 24 of the small log that replaces it.
    QHash<QString, OstrelArray> columns{{QStringLiteral("laserLogTime"), times(1000.0, kBig)},
                                        {QStringLiteral("LaserState"), OstrelArray(kBig, arma::fill::ones)},
                                        {QStringLiteral("X_um"), OstrelArray(kBig, arma::fill::value(5.0))}};
    return QSharedPointer<ImportedLaserLogFile>::create(1000.0, 1000.0 + kBig * 0.01, QDir(QStringLiteral("/logs/big.csv")),
                                                        QDateTime::currentDateTime(), QList<QSharedPointer<LaserLogSample>>(),
                                                        0, columns);
}

// One way of changing a vector while a script looks at it. The test runs prepare, takes the view,
// drops its own pointer and then runs apply.
struct InPlaceCase
{
    const char* change;
    // Prepares the session and returns the vector a script takes a view of.
    std::function<QSharedPointer<OstrelArray>()> prepare;
    // Returns nothing, which lets a case use the ASSERT macros inside it.
    std::function<void()> apply;
};

} // namespace

TEST_F(PythonTest, ViewsStayReadableWhenTheSessionChangesTheirVectors)
{
    QTemporaryDir dir;
    QSharedPointer<ImportedLaserLogFile> log;
    // Both pointers live outside the table because prepare fills them and apply needs them again.
    // The lambdas capture them by reference, so they must outlive the loop.
    QSharedPointer<TimeSeriesData> kept;
    // Looks the channel up at the time of the call, so it reads from the session that the current
    // pass has just created.
    const auto u238 = [] { return Session().data()->timeSeries(QStringLiteral("U238"))->data(); };
    const InPlaceCase cases[] = {
        {"unload of a file", [&] { loadFile("/data/run1", 1000, kBig); loadFile("/data/run2", 1e6, 10); return u238(); },
         [] { Session().data()->unloadFileData(QStringLiteral("/data/run1")); }},
        {"index time cleared", [&] { loadFile("/data/run1", 1000, kBig); return Session().data()->indexTime(); },
         [] { Session().data()->clearIndexTime(); }},
        {"channel registered again",
         [&] {
             kept = QSharedPointer<TimeSeriesData>::create(QStringLiteral("Out"), TimeSeriesData::tsOutput,
                                                           QSharedPointer<OstrelArray>::create(times(0, kBig)),
                                                           QSharedPointer<OstrelArray>::create(kBig, arma::fill::ones));
             Session().data()->registerTimeSeries(TimeSeriesData::tsOutput, kept, true);
             return kept->data();
         },
         [&] {
             // Dropping this pointer first leaves the test without a hold on the old channel when
             // another one named Out takes its place.
             kept.reset();
             Session().data()->registerTimeSeries(
                 TimeSeriesData::tsOutput,
                 QSharedPointer<TimeSeriesData>::create(QStringLiteral("Out"), TimeSeriesData::tsOutput,
                                                        QSharedPointer<OstrelArray>::create(OstrelArray{1.0}),
                                                        QSharedPointer<OstrelArray>::create(OstrelArray{1.0})),
                 true);
         }},
        {"a second file", [&] { loadFile("/data/run1", 1000, kBig); return u238(); },
         [] { loadFile("/data/run2", 1e6, 10); }},
        {"total beam again", [&] { loadFile("/data/run1", 1000, kBig); return Session().data()->totalBeam(); },
         [] { loadFile("/data/run2", 1e6, 10); }},
        {"session reset", [&] { loadFile("/data/run1", 1000, kBig); return u238(); },
         [] { ASSERT_TRUE(Session().newSession()); }},
        {"laser log read from its JSON form",
         [&] {
             log = bigLaserLog();
             return log->laserData(ImportedLaserLogFile::laserx);
         },
         [&] {
             QHash<QString, OstrelArray> small{{QStringLiteral("laserLogTime"), OstrelArray{1, 2, 3}},
                                               {QStringLiteral("X_um"), OstrelArray{7, 8, 9}}};
             ImportedLaserLogFile other(1, 3, QDir(QStringLiteral("/logs/big.csv")), QDateTime::currentDateTime(), {}, 0,
                                        small);
             QJsonObject json;
             other.write(json);
             // The existing log object is read into, so its column of 4,500,000 values gives way
             // to three while the view is out.
             log->read(json);
         }},
        {"laser log read from a session file",
         [&] {
             log = bigLaserLog();
             return log->laserData(ImportedLaserLogFile::laserx);
         },
         [&] {
             QHash<QString, OstrelArray> small{{QStringLiteral("laserLogTime"), OstrelArray{1, 2, 3}},
                                               {QStringLiteral("X_um"), OstrelArray{7, 8, 9}}};
             ImportedLaserLogFile other(1, 3, QDir(QStringLiteral("/logs/big.csv")), QDateTime::currentDateTime(), {}, 0,
                                        small);
             H5File file(dir.filePath(QStringLiteral("records.h5")), H5File::Truncate);
             H5Group files = file.root().createGroup(QStringLiteral("Files"));
             H5DataSet dataset = files.writeText(QStringLiteral("File 1"), QStringLiteral("{}"));
             other.hdfWrite(dataset, files);
             log->hdfRead(dataset, files);
             // Shows that the read really replaced the column. Had the log stayed as it was, the
             // view would read correctly without proving anything.
             EXPECT_EQ(log->laserData(ImportedLaserLogFile::laserx)->n_elem, 3u);
         }},
    };
    for (const InPlaceCase& c : cases) {
        SCOPED_TRACE(c.change);
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
        QSharedPointer<OstrelArray> vector = c.prepare();
        ASSERT_TRUE(vector);
        // A short vector would weaken the test without a sign, since a dangling view of it might
        // still read the old values.
        ASSERT_GE(vector->n_elem, kBig);
        const double before = arma::accu(*vector);
        // A module of its own, which a session reset does not empty.
        OstrelPyObject module = OvPy().createUniqueModule();
        {
            // Conversion and setattr need the interpreter lock. The block ends before apply, so
            // the change happens without this lock being held here.
            OstrelPyGil gil;
            // The steal hands the new reference over to the py::object. Borrowing would leave one
            // reference too many, and the view would outlive its del.
            py::setattr(py::handle(module.object()), "v",
                        py::reinterpret_steal<py::object>(ostrelArrayToNumpy(vector, true)));
        }
        // Must come before apply: while the test holds the vector itself, the storage stays alive
        // whatever the view does.
        vector.reset();
        c.apply();
        ostreltest::processEvents();
        // The view still reads the values it was taken of (or the ones written into its storage), and
        // writing through it touches memory it owns.
        const double after = module.evalScript(QStringLiteral("float(v.sum())"), 258).toDouble();
        // The tolerance is relative because Armadillo and NumPy may add in a different order. For
        // 4,500,000 ones it allows 0.0045.
        EXPECT_NEAR(after, before, 1e-9 * std::abs(before)) << "the view's values changed under it";
        // A sum of 4,500,000 ones is exact in a double, so plain equality is right here. del v
        // then releases the view before the next pass allocates again.
        EXPECT_TRUE(OvPy().evalStringInline(QStringLiteral("v[:] = 1.0\nassert v.sum() == len(v)\ndel v"), module, 257));
        log.reset();
        kept.reset();
    }
    // Leaves an empty session behind instead of the last case's data.
    ASSERT_TRUE(Session().newSession());
}
