#include "importbenchutil.h"

#include <netcdf.h>

#include <vector>

namespace {

constexpr int masses = 100;
constexpr int scans = 200000;

bool ok(int status)
{
    if (status != NC_NOERR)
        fprintf(stderr, "netCDF: %s\n", nc_strerror(status));
    return status == NC_NOERR;
}

// A PerkinElmer run of 100 masses and 200,000 scans (20 million intensities, about 160 MB), written
// once in the classic 64-bit-offset form.
const QString& netcdfFile()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("bench.nc"));
        int nc = -1;
        if (!ok(nc_create(QFile::encodeName(p).constData(), NC_CLOBBER | NC_64BIT_OFFSET, &nc)))
            return p;
        int points = 0, scanDim = 0, groups = 0;
        nc_def_dim(nc, "point_number", size_t(masses) * scans, &points);
        nc_def_dim(nc, "scan_number", scans, &scanDim);
        nc_def_dim(nc, "group_number", masses, &groups);
        int intensity = 0, massValues = 0, scanTime = 0, sampling = 0, groupMasses = 0;
        nc_def_var(nc, "intensity_values", NC_DOUBLE, 1, &points, &intensity);
        nc_def_var(nc, "mass_values", NC_FLOAT, 1, &groups, &massValues);
        nc_def_var(nc, "scan_acquisition_time", NC_DOUBLE, 1, &scanDim, &scanTime);
        nc_def_var(nc, "group_sampling_times", NC_DOUBLE, 1, &groups, &sampling);
        nc_def_var(nc, "group_masses", NC_DOUBLE, 1, &groups, &groupMasses);
        const char title[] = "Bench run";
        const char stamp[] = "20190415103000+1000";
        nc_put_att_text(nc, NC_GLOBAL, "experiment_title", sizeof title - 1, title);
        nc_put_att_text(nc, NC_GLOBAL, "netcdf_file_date_time_stamp", sizeof stamp - 1, stamp);
        nc_put_att_text(nc, NC_GLOBAL, "experiment_date_time_stamp", sizeof stamp - 1, stamp);
        const double length = 120.5;
        nc_put_att_double(nc, NC_GLOBAL, "actual_run_time_length", NC_DOUBLE, 1, &length);
        nc_enddef(nc);
        std::vector<double> values(size_t(masses) * scans);
        importbench::Counts counts;
        for (double& v : values)
            v = std::round(counts.next(1e6));
        nc_put_var_double(nc, intensity, values.data());
        std::vector<double> times(scans);
        for (int i = 0; i < scans; ++i)
            times[size_t(i)] = 0.05 * i;
        nc_put_var_double(nc, scanTime, times.data());
        std::vector<double> dwell(masses, 0.0005), m(masses);
        std::vector<float> mf(masses);
        for (int i = 0; i < masses; ++i) {
            m[size_t(i)] = 7 + i * 2.3;
            mf[size_t(i)] = float(m[size_t(i)]);
        }
        nc_put_var_double(nc, sampling, dwell.data());
        nc_put_var_double(nc, groupMasses, m.data());
        nc_put_var_float(nc, massValues, mf.data());
        ok(nc_close(nc));
        return p;
    }();
    return path;
}

// The library alone: open, read the intensities as doubles, close; the fastest of three.
double bareReadMilliseconds(const QString& path)
{
    double best = 1e30;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer timer;
        timer.start();
        int nc = -1, var = -1;
        if (!ok(nc_open(QFile::encodeName(path).constData(), NC_NOWRITE, &nc)) ||
            !ok(nc_inq_varid(nc, "intensity_values", &var)))
            return 0.0;
        std::vector<double> values(size_t(masses) * scans);
        ok(nc_get_var_double(nc, var, values.data()));
        nc_close(nc);
        best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
    }
    return best;
}

void BM_PENetCDFImport160MB(benchmark::State& state)
{
    const QString path = netcdfFile();
    const double bare = bareReadMilliseconds(path);
    importbench::runImport(state, QStringLiteral("Perkin Elmer Importer"), path, masses);
    state.counters["nc_get_var_double_ms"] = bare;
}

} // namespace

BENCHMARK(BM_PENetCDFImport160MB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
