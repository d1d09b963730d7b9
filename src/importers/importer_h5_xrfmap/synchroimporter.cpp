/*
 * Turns one HDF5 map cube into input channels and one sample per map line. importData wraps run in
 * guardedRun, and run checks the file step by step, leaving through refuse at the first mismatch,
 * so the session is not touched until cube, names and sizes agree. The cube is then unrolled into
 * one array per region on a time axis made up from the moment of import, and all channels are
 * offered to the session in one call. Line samples follow after that call succeeds, with limits
 * taken from the same time axis.
 */
#include "synchroimporter.h"

#include "datamanager/datamanager.h"
#include "hdf5/h5file.h"
#include "hdf5/h5parts.h"
#include "io/importerframe.h"
#include "log/log.h"
#include "records/epochtime.h"
#include "records/samplemetadata.h"
#include "sessionmanager.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>

#include <stdexcept>

namespace {

const QString kNames = QStringLiteral("xrmmap/roimap/sum_name");
const QString kCube = QStringLiteral("xrmmap/roimap/sum_cor");
constexpr qint64 kSpan = 10800; // three hours

// Leaves run by an exception, so the checks there need no return after the call and the code below
// them can rely on what was tested.
[[noreturn]] void refuse(const QString& file, const QString& why)
{
    throw std::runtime_error(
        QStringLiteral("The XRF map %1 could not be imported: %2").arg(file, why).toStdString());
}

} // namespace

SynchroImporter::SynchroImporter()
    : ShippedImporter({QStringLiteral("SynchroImporter"), QStringLiteral("Imports hdf5 synchrotron data"),
                       QStringLiteral("1.0"), QStringLiteral("Synchro Importer"),
                       QStringLiteral("Synchrotron"), QStringLiteral(".h5")})
{
}

bool SynchroImporter::correctFormat()
{
    if (!fileName().endsWith(QLatin1String(".h5"))) return false;
    try {
        if (!H5File::isHdf5(fileName())) return false;
        const H5File file(fileName(), H5File::ReadOnly);
        // The result is dropped: asking for the names' dimensions is the probe, and an exception
        // anywhere in this block turns the answer into false.
        file.root().dataSet(kNames).dimensions();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void SynchroImporter::importData()
{
    const QString origin = QString::fromLatin1(Q_FUNC_INFO);
    importerframe::guardedRun(
        this, origin, [this] { setFailed(); }, [this, &origin] { run(origin); });
}

void SynchroImporter::run(const QString& origin)
{
    emit task(QStringLiteral("Synchro Importer"));
    if (!H5File::isHdf5(fileName())) refuse(fileName(), QStringLiteral("it is not an HDF5 file"));
    const H5File file(fileName(), H5File::ReadOnly);
    const H5Group root = file.root();
    if (!root.hasDataSet(kCube)) refuse(fileName(), QStringLiteral("it has no map \"%1\"").arg(kCube));
    const H5DataSet cube = root.dataSet(kCube);
    const QVector<quint64> dims = cube.dimensions();
    if (dims.size() != 3)
        refuse(fileName(), QStringLiteral("its map has %1 dimensions, not three").arg(dims.size()));
    const quint64 lines = dims[0], pixels = dims[1], rois = dims[2];
    qDebug() << "Rows" << rois << "Cols" << pixels << "Slices" << lines;
    // Zero points must not get further: the unsigned points - 1 below would wrap round to a huge
    // index.
    if (lines == 0 || pixels == 0 || rois == 0)
        refuse(fileName(), QStringLiteral("its map is empty (%1 lines of %2 pixels, %3 regions)")
                               .arg(lines)
                               .arg(pixels)
                               .arg(rois));
    if (!root.hasDataSet(kNames))
        refuse(fileName(), QStringLiteral("it has no region names \"%1\"").arg(kNames));
    const H5DataSet namesSet = root.dataSet(kNames);
    if (namesSet.rank() != 1) refuse(fileName(), QStringLiteral("its region names are not a list"));
    QStringList names;
    if (namesSet.storedType() == H5StoredType::VariableUtf8Text) {
        names = namesSet.readStrings();
    } else {
        for (const QByteArray& bytes : h5parts::readFixedTexts(namesSet))
            names << QString::fromLatin1(bytes);
    }
    qDebug() << "Space" << names.size() << names;
    // The region number z indexes both the names and the last dimension of the cube, so the two
    // lengths have to agree before names.at(z) is used.
    if (quint64(names.size()) != rois)
        refuse(fileName(), QStringLiteral("it names %1 regions for a map of %2").arg(names.size()).arg(rois));
    std::vector<double> values; // [line][pixel][roi]
    cube.read(values);

    const quint64 points = lines * pixels;
    const QDateTime startTime = QDateTime::currentDateTime();
    QHash<QString, OstrelArray> channels;
    for (quint64 z = 0; z < rois; ++z) {
        OstrelArray v(points);
        for (quint64 p = 0; p < points; ++p)
            v[p] = values[p * rois + z];
        channels.insert(names.at(int(z)), v);
    }
    const QDateTime endTime = QDateTime::currentDateTime().addSecs(kSpan);
    const double first = double(startTime.toSecsSinceEpoch());
    const double last = double(endTime.toSecsSinceEpoch());
    OstrelArray time(points);
    if (points == 1)
        time[0] = last;
    else
        time = arma::linspace<OstrelArray>(first, last, points);
    // Pins the last point to the end time handed over with the axis, whatever rounding the even
    // spacing brought.
    time[points - 1] = last;

    QStringList channelNames = names;
    channelNames.removeDuplicates();
    QHash<QString, OstrelArray*> pointers;
    // These addresses point into channels, which must not gain or lose entries until the hand-over
    // is done.
    for (const QString& name : channelNames)
        pointers.insert(name, &channels[name]);
    DataManager* data = Session().data();
    if (!data->addRawDataToInputData(QStringLiteral("Synchro"), channelNames, pointers, &time, startTime,
                                     endTime, 0, machineName())) {
        // Samples only for data that are in the session.
        OvLog().warningWithOrigin(
            QStringLiteral(
                "The XRF map %1 was not imported: the session refused its data (does its time span "
                "overlap data loaded before?). Its line samples were not added.")
                .arg(fileName()),
            origin);
        setFailed();
    } else {
        for (quint64 l = 0; l < lines; ++l) {
            const double from = time[l * pixels];
            const double to = l + 1 < lines ? time[(l + 1) * pixels] : time[points - 1];
            data->appendSampleToSampleList(QSharedPointer<OstrelSampleMetaData>::create(
                QStringLiteral("Line %1").arg(l), epochtime::toDateTime(from), epochtime::toDateTime(to),
                QDir(fileName())));
        }
        emit data->dataChanged();
    }
    emit progress(100);
    emit finished();
}
