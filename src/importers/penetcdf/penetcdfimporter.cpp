#include "penetcdfimporter.h"

#include "datamanager/datamanager.h"
#include "datamanager/importedmsfile.h"
#include "elements/periodictabledb.h"
#include "io/importtable.h"
#include "log/log.h"
#include "ostrellogging.h"
#include "records/epochtime.h"
#include "records/samplemetadata.h"
#include "sessionmanager.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QSettings>

#include <netcdf.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <new>
#include <stdexcept>

namespace {

// Values one variable may hold (2 GiB of doubles): a header cannot make the importer allocate more.
constexpr size_t maxValues = size_t(256) * 1024 * 1024;
constexpr size_t maxAttributeLength = size_t(16) * 1024 * 1024;

// The netCDF library is not thread-safe: every use of it in this plug-in holds this lock.
QMutex& netcdfMutex()
{
    static QMutex mutex;
    return mutex;
}

[[noreturn]] void failWith(int status)
{
    throw std::runtime_error(nc_strerror(status));
}

void check(int status)
{
    if (status != NC_NOERR)
        failWith(status);
}

// An open file, closed when it goes out of scope, also when a read throws.
struct NcFile {
    int id = -1;
    NcFile() = default;
    NcFile(const NcFile&) = delete;
    NcFile& operator=(const NcFile&) = delete;
    ~NcFile() { close(); }
    void close()
    {
        if (id >= 0)
            nc_close(id);
        id = -1;
    }
};

// A file is offered to the library only when it starts as a netCDF classic or 64-bit file, or as an
// HDF5 file (netCDF-4) does.
bool hasNetcdfSignature(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(8);
    return (head.size() >= 4 && head.startsWith("CDF") && (head[3] == 1 || head[3] == 2 || head[3] == 5)) ||
           head == QByteArray("\x89HDF\r\n\x1a\n", 8);
}

// The header of a classic, 64-bit-offset or CDF-5 file walked as the library will read it, every
// count checked against the bytes left in the file before the library sizes anything by it: a header
// of a few bytes could otherwise make it allocate gigabytes. Empty when the header fits the file, else
// what does not. Files of other kinds (netCDF-4) are left to the library.
QString classicHeaderProblem(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("it cannot be read");
    const qint64 fileSize = f.size();
    if (fileSize < 4)
        return QStringLiteral("it is too short");
    const uchar* data = f.map(0, fileSize);
    QByteArray copy;
    if (!data) {
        copy = f.readAll();
        data = reinterpret_cast<const uchar*>(copy.constData());
    }
    if (!(data[0] == 'C' && data[1] == 'D' && data[2] == 'F'))
        return QString();
    const int version = data[3];
    if (version != 1 && version != 2 && version != 5)
        return QString();
    const quint64 size = quint64(fileSize);
    const int countBytes = version == 5 ? 8 : 4;
    quint64 at = 4;
    QString problem;
    const auto take = [&](int bytes, quint64& value) {
        if (!problem.isEmpty()) return false;
        if (size - at < quint64(bytes)) {
            problem = QStringLiteral("its header ends at byte %1, inside a field").arg(size);
            return false;
        }
        value = 0;
        for (int i = 0; i < bytes; ++i)
            value = (value << 8) | data[at + quint64(i)];
        at += quint64(bytes);
        return true;
    };
    // A count of elements of at least `least` bytes each that the rest of the file must hold.
    const auto count = [&](const char* what, quint64& n, quint64 least) {
        if (!take(countBytes, n)) return false;
        if (least > 0 && n > (size - at) / least) {
            problem = QStringLiteral("its header claims %1 %2 in the %3 bytes after byte %4")
                          .arg(n)
                          .arg(QLatin1String(what))
                          .arg(size - at)
                          .arg(at);
            return false;
        }
        return true;
    };
    const auto skip = [&](quint64 bytes) {
        if (!problem.isEmpty()) return false;
        const quint64 padded = (bytes + 3) & ~quint64(3);
        if (bytes > size - at || padded > size - at) {
            problem = QStringLiteral("its header ends at byte %1, inside a field").arg(size);
            return false;
        }
        at += padded;
        return true;
    };
    const auto name = [&] {
        quint64 n = 0;
        return count("name characters", n, 1) && skip(n);
    };
    const auto typeSize = [](quint64 type) -> quint64 {
        static const quint64 sizes[] = {0, 1, 1, 2, 4, 4, 8, 1, 2, 4, 8, 8};
        return type < 12 ? sizes[type] : 0;
    };
    // A list: its tag (0 for an absent one, else the expected tag) and its element count; each
    // element takes at least `least` bytes.
    const auto list = [&](const char* what, quint64 tag, quint64& n, quint64 least) {
        quint64 found = 0;
        if (!take(4, found)) return false;
        if (found != 0 && found != tag) {
            problem = QStringLiteral("its header has no %1 list at byte %2").arg(QLatin1String(what)).arg(at - 4);
            return false;
        }
        return count(what, n, least);
    };
    const auto attributes = [&] {
        quint64 n = 0;
        if (!list("attributes", 0x0C, n, 12)) return false;
        for (quint64 i = 0; i < n; ++i) {
            quint64 type = 0;
            quint64 values = 0;
            if (!name() || !take(4, type)) return false;
            const quint64 bytes = typeSize(type);
            if (bytes == 0) {
                problem = QStringLiteral("its header names the type %1 at byte %2").arg(type).arg(at - 4);
                return false;
            }
            if (!count("attribute values", values, bytes) || !skip(values * bytes)) return false;
        }
        return true;
    };

    quint64 records = 0;
    quint64 dims = 0;
    quint64 vars = 0;
    if (!take(countBytes, records) || !list("dimensions", 0x0A, dims, 8)) return problem;
    for (quint64 i = 0; i < dims; ++i) {
        quint64 length = 0;
        if (!name() || !take(countBytes, length)) return problem;
    }
    if (!attributes() || !list("variables", 0x0B, vars, 24)) return problem;
    for (quint64 i = 0; i < vars; ++i) {
        quint64 rank = 0;
        if (!name() || !count("dimension ids", rank, quint64(countBytes)) || !skip(rank * quint64(countBytes)))
            return problem;
        quint64 type = 0;
        quint64 vsize = 0;
        quint64 begin = 0;
        if (!attributes() || !take(4, type) || !take(countBytes, vsize) || !take(version == 1 ? 4 : 8, begin))
            return problem;
    }
    return problem;
}

// A refusal of the file's content: the log entry.
struct Refusal : std::runtime_error {
    explicit Refusal(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// The log entry of the exception being handled, caught while the file was read or handed over.
QString failureText(const QString& file)
{
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return QStringLiteral("The NetCDF importer could not import the file \"%1\": not enough memory.").arg(file);
    } catch (const std::exception& e) {
        return QStringLiteral("The NetCDF importer could not import the file \"%1\": %2")
            .arg(file, QString::fromUtf8(e.what()));
    }
}

// Everything the import takes from the file, read while it is open.
struct FileContent {
    QString sampleName;
    QString stamp;
    bool stampOptionKnown = true;
    double runLength = 0.0;
    double testScanTime = 0.0;
    std::vector<double> intensities;
    std::vector<double> scanTimes;
    std::vector<double> samplingTimes;
    std::vector<double> masses;
};

} // namespace

PENetCDFImporter::PENetCDFImporter()
    : ShippedImporter(
          {QStringLiteral("Perkin Elmer Importer"),
           QStringLiteral("Imports data generated by Perkin Elmer instruments (.NC & .cdf files)"),
           QStringLiteral("1.0"), QStringLiteral("PE NetCDF importer"),
           QStringLiteral("Perkin Elmer (NetCDF)"), QStringLiteral(".NC;.CDF")})
{
}

QVariant PENetCDFImporter::readGlobalAttribute(int ncid, const QString& name)
{
    const QByteArray key = name.toUtf8();
    nc_type type = NC_NAT;
    size_t length = 0;
    check(nc_inq_att(ncid, NC_GLOBAL, key.constData(), &type, &length));
    if (type == NC_CHAR) {
        if (length > maxAttributeLength)
            throw Refusal(QStringLiteral("The attribute %1 holds %2 characters, more than can be read.").arg(name).arg(length));
        QByteArray text(int(length), '\0');
        if (length > 0)
            check(nc_get_att_text(ncid, NC_GLOBAL, key.constData(), text.data()));
        const int nul = text.indexOf('\0');
        return QString::fromUtf8(nul < 0 ? text : text.left(nul));
    }
    if (type == NC_FLOAT && length == 1) {
        float v = 0.0f;
        check(nc_get_att_float(ncid, NC_GLOBAL, key.constData(), &v));
        return double(v);
    }
    if (type == NC_DOUBLE && length == 1) {
        double v = 0.0;
        check(nc_get_att_double(ncid, NC_GLOBAL, key.constData(), &v));
        return v;
    }
    return QVariant();
}

double PENetCDFImporter::numberAttribute(int ncid, const QString& name)
{
    const QVariant value = readGlobalAttribute(ncid, name);
    if (value.userType() != QMetaType::Double)
        throw Refusal(QStringLiteral("The attribute %1 does not hold one number.").arg(name));
    return value.toDouble();
}

std::vector<double> PENetCDFImporter::readVariable(int ncid, const QString& name)
{
    int varid = -1;
    check(nc_inq_varid(ncid, name.toUtf8().constData(), &varid));
    int ndims = 0;
    int dimids[NC_MAX_VAR_DIMS] = {};
    check(nc_inq_var(ncid, varid, nullptr, nullptr, &ndims, dimids, nullptr));
    if (ndims > 2)
        throw Refusal(QStringLiteral("The variable %1 has %2 dimensions; only one or two are read.").arg(name).arg(ndims));
    size_t len0 = 1;
    size_t len1 = 1;
    if (ndims >= 1)
        check(nc_inq_dim(ncid, dimids[0], nullptr, &len0));
    if (ndims == 2)
        check(nc_inq_dim(ncid, dimids[1], nullptr, &len1));
    if (len1 != 0 && len0 > maxValues / len1)
        throw Refusal(QStringLiteral("The variable %1 holds %2 × %3 values, more than can be read.").arg(name).arg(len0).arg(len1));
    std::vector<double> values(len0 * len1, 0.0);
    if (!values.empty())
        check(nc_get_var_double(ncid, varid, values.data()));
    if (ndims == 2)
        values.resize(len1);
    return values;
}

bool PENetCDFImporter::correctFormat()
{
    const QString file = fileName();
    if (file.isEmpty())
        return false;
    if (!file.endsWith(QLatin1String(".nc"), Qt::CaseInsensitive) &&
        !file.endsWith(QLatin1String(".cdf"), Qt::CaseInsensitive))
        return false;
    if (!hasNetcdfSignature(file))
        return false;
    const QString problem = classicHeaderProblem(file);
    if (!problem.isEmpty()) {
        qCDebug(lcData) << "Not a PE netCDF file:" << file << problem;
        return false;
    }
    QMutexLocker lock(&netcdfMutex());
    NcFile nc;
    if (nc_open(QFile::encodeName(file).constData(), NC_NOWRITE, &nc.id) != NC_NOERR) {
        nc.id = -1;
        return false;
    }
    try {
        readGlobalAttribute(nc.id, QStringLiteral("experiment_title"));
    } catch (const std::exception&) {
        qCDebug(lcData) << "Could not read experiment_title for PE netCDF format.";
        return false;
    }
    return true;
}

void PENetCDFImporter::importData()
{
    const QString signature = QString::fromLatin1(Q_FUNC_INFO);
    QElapsedTimer timer;
    timer.start();
    const QString file = fileName();
    QSettings settings;
    const QString option = settings.value(QStringLiteral("PETimeStampOption"), QStringLiteral("NetCDF File timestamp")).toString();
    const bool useTestScanTime = settings.value(QStringLiteral("PEUseTestScanTime"), false).toBool();

    const auto failed = [&](const QString& text) {
        OvLog().errorWithOrigin(text, signature);
        setFailed();
        emit finished();
    };

    // Everything is read while the file is open; the lock and the file end with this block, also
    // when a read throws.
    FileContent in;
    try {
        const QString problem = classicHeaderProblem(file);
        if (!problem.isEmpty()) {
            failed(QStringLiteral("The NetCDF importer could not import the file \"%1\" because %2.").arg(file, problem));
            return;
        }
        QMutexLocker lock(&netcdfMutex());
        NcFile nc;
        const int status = nc_open(QFile::encodeName(file).constData(), NC_NOWRITE, &nc.id);
        if (status != NC_NOERR) {
            nc.id = -1;
            std::printf("Error %s\n", nc_strerror(status));
            std::fflush(stdout);
            lock.unlock();
            failed(QStringLiteral("The NetCDF importer could not open the file \"%1\": %2")
                       .arg(file, QString::fromUtf8(nc_strerror(status))));
            return;
        }
        in.sampleName = readGlobalAttribute(nc.id, QStringLiteral("experiment_title")).toString();
        if (option == QLatin1String("NetCDF File timestamp")) {
            in.stamp = readGlobalAttribute(nc.id, QStringLiteral("netcdf_file_date_time_stamp")).toString();
        } else if (option == QLatin1String("Experiment Start timestamp")) {
            in.stamp = readGlobalAttribute(nc.id, QStringLiteral("experiment_date_time_stamp")).toString();
        } else {
            in.stampOptionKnown = false;
        }
        if (in.stamp.contains(QLatin1Char('+')) || in.stamp.contains(QLatin1Char('-'))) {
            in.runLength = numberAttribute(nc.id, QStringLiteral("actual_run_time_length"));
            if (useTestScanTime)
                in.testScanTime = numberAttribute(nc.id, QStringLiteral("test_scan_time"));
            in.intensities = readVariable(nc.id, QStringLiteral("intensity_values"));
            readVariable(nc.id, QStringLiteral("mass_values"));
            in.scanTimes = readVariable(nc.id, QStringLiteral("scan_acquisition_time"));
            in.samplingTimes = readVariable(nc.id, QStringLiteral("group_sampling_times"));
            in.masses = readVariable(nc.id, QStringLiteral("group_masses"));
        }
    } catch (const std::exception&) {
        failed(failureText(file));
        return;
    }

    if (!in.stampOptionKnown)
        OvLog().error(QStringLiteral("The NetCDF importer could not interpret the timestamp option \"%1\"").arg(option));
    // The time stamp without its offset from universal time, read as local time.
    const int plus = in.stamp.indexOf(QLatin1Char('+'));
    const int minus = in.stamp.indexOf(QLatin1Char('-'));
    const QString kept = plus >= 0 ? in.stamp.left(plus) : (minus >= 0 ? in.stamp.left(minus) : QString());
    QDateTime start = QDateTime::fromString(kept, QStringLiteral("yyyyMMddhhmmss"));
    if (kept.isEmpty() || !start.isValid()) {
        OvLog().error(QStringLiteral("The NetCDF importer could not import the file \"%1\" due an error with the following timestamp: %2")
                          .arg(file, in.stamp));
        setFailed();
        emit finished();
        return;
    }
    qCDebug(lcData) << signature << kept;
    // Longer than ten thousand years is no run length (and would not fit the milliseconds).
    if (!std::isfinite(in.runLength) || std::abs(in.runLength) > 3.2e11) {
        failed(QStringLiteral("The NetCDF importer could not import the file \"%1\": the run length %2 s (actual_run_time_length) is none.")
                   .arg(file)
                   .arg(in.runLength));
        return;
    }
    start = start.addMSecs(qint64(in.runLength * -1000.0));

    try {
        const size_t nMasses = in.masses.size();
        if (nMasses == 0)
            throw Refusal(QStringLiteral("The file names no masses (group_masses is empty)."));
        const size_t nScans = in.intensities.size() / nMasses;
        if (in.scanTimes.size() != nScans)
            throw Refusal(QStringLiteral("The file holds %1 scan times for %2 scans of %3 masses.")
                              .arg(in.scanTimes.size())
                              .arg(nScans)
                              .arg(nMasses));
        if (nScans == 0)
            throw Refusal(QStringLiteral("The file holds no scans."));
        if (nScans >= size_t(std::numeric_limits<int>::max()))
            throw Refusal(QStringLiteral("The file holds more scans than can be imported."));

        // Times of the scans, then the trailing point 1 ms after the last.
        const double startSeconds = double(start.toMSecsSinceEpoch()) / 1000.0;
        OstrelArray time(nScans + 1);
        for (size_t i = 0; i < nScans; ++i)
            time[i] = useTestScanTime ? startSeconds + double(i) * in.testScanTime : in.scanTimes[i] + startSeconds;
        time[nScans] = time[nScans - 1] + 0.001;
        for (size_t i = 0; i < nScans; ++i) {
            if (!std::isfinite(time[i]) || time[i] < ImportTable::earliestTime || time[i] > ImportTable::latestTime)
                throw Refusal(QStringLiteral("The time of scan %1 lies outside the years 1 to 9999.").arg(i + 1));
            if (i > 0 && time[i] < time[i - 1])
                throw Refusal(QStringLiteral("The scan times are not in order (scan %1).").arg(i + 1));
        }

        // One channel per mass, named after its most abundant element at that nominal mass.
        QStringList names;
        QSet<QString> taken;
        std::vector<OstrelArray> channels;
        channels.reserve(nMasses);
        for (size_t m = 0; m < nMasses; ++m) {
            const double mass = in.masses[m];
            if (!std::isfinite(mass) || std::abs(mass) > 1e6)
                throw Refusal(QStringLiteral("The file names the mass %1, which is none.").arg(mass));
            const long nominal = std::lround(mass);
            const QStringList elements = nominal > 0 ? PeriodicTable().elementsForMassNumber(unsigned(nominal)) : QStringList();
            QString base;
            if (elements.isEmpty())
                base = QStringLiteral("Mass%1").arg(nominal);
            else if (nominal == 204)
                base = QStringLiteral("Pb204");
            else
                base = elements.first() + QString::number(nominal);
            QString name = base;
            for (int k = 1; taken.contains(name); ++k)
                name = base + NameRegister::letterSuffix(k);
            taken.insert(name);
            names << name;
            OstrelArray values(nScans + 1);
            values[nScans] = std::numeric_limits<double>::quiet_NaN();
            channels.push_back(std::move(values));
        }
        // The intensities scan by scan into the channels: one pass in the order they are stored (a
        // pass per mass would stride through all of them once for every mass).
        std::vector<double*> columns(nMasses);
        for (size_t m = 0; m < nMasses; ++m)
            columns[m] = channels[m].memptr();
        const double* scan = in.intensities.data();
        for (size_t s = 0; s < nScans; ++s, scan += nMasses) {
            for (size_t m = 0; m < nMasses; ++m)
                columns[m][s] = scan[m];
        }
        std::vector<double>().swap(in.intensities);
        QHash<QString, OstrelArray*> hash;
        for (size_t m = 0; m < nMasses; ++m)
            hash.insert(names.at(int(m)), &channels[m]);

        const QString machineSetting = settings.value(QStringLiteral("importMachineName"), QStringLiteral("default")).toString();
        if (machineSetting != QLatin1String("default"))
            setMachineName(machineSetting);
        QList<float> dwell;
        if (in.samplingTimes.size() >= nMasses) {
            for (size_t m = 0; m < nMasses; ++m) {
                const double t = in.samplingTimes[m];
                if (!(std::abs(t) <= double(std::numeric_limits<float>::max())))
                    throw Refusal(QStringLiteral("The file gives the dwell time %1 for mass %2, which is none.").arg(t).arg(m + 1));
                dwell << float(t);
            }
        } else {
            OvLog().warningWithOrigin(QStringLiteral("The file \"%1\" gives %2 dwell times for %3 masses; no dwell times are set.")
                                          .arg(file)
                                          .arg(in.samplingTimes.size())
                                          .arg(nMasses),
                                      signature);
        }

        start = epochtime::toDateTime(time[0]);
        const QDateTime end = epochtime::toDateTime(time[nScans]);
        DataManager* data = Session().data();
        const QString machine = machineName();
        if (data->addRawDataToInputData(in.sampleName, names, hash, &time, start, end, 0, machine, dwell,
                                        QList<QPair<QString, QString>>(), QStringList())) {
            data->appendSampleToSampleList(QSharedPointer<OstrelSampleMetaData>::create(in.sampleName, start, end, QDir(file)));
            auto record = QSharedPointer<ImportedMassSpecFile>::create(start, end, QDir(file), QDateTime::currentDateTime(),
                                                                       int(time.n_elem), names);
            record->setListOfSamples({in.sampleName});
            record->setMachineName(machine);
            data->appendFileToFileList(record);
            emit data->dataChanged();
        } else {
            setFailed();
        }
    } catch (const std::exception&) {
        failed(failureText(file));
        return;
    }

    emit message(QStringLiteral("Finished loading data"));
    emit progress(100);
    emit finished();
    qCDebug(lcData) << "Import took" << timer.elapsed();
}

#include "moc_penetcdfimporter.cpp"
