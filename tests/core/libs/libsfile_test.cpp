#include "libstestutil.h"

#include <QDateTime>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "hangguard.h"

namespace {

using namespace LIBS;
using namespace libstest;

TEST(LIBSFileRecognition, OnlyHdf5FilesOfLayoutTwoOrThreeAreLIBSFiles)
{
    const struct
    {
        const char* file;
        bool libs;
        bool opens; // fromPath gives a reader
    } cases[] = {
        {"v3.h5", true, true},           {"v2.h5", true, true},
        {"v2_version4.h5", false, true}, // not recognised, but opened as layout 2
        {"not_hdf5.h5", false, false},   {"truncated.h5", false, false},
        {"no_metadata.h5", false, false}, {"no_version.h5", false, false},
        {"missing.h5", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        DebugCapture debug;
        EXPECT_EQ(LIBSFile::isLIBSFile(fixture(c.file)), c.libs);
        EXPECT_TRUE(debug.all().isEmpty()) << debug.all().join("\n").toStdString();
        const QSharedPointer<LIBSFile> file = LIBSFile::fromPath(fixture(c.file));
        EXPECT_EQ(bool(file), c.opens);
        if (!c.opens) {
            ASSERT_EQ(debug.all().size(), 2);
            EXPECT_EQ(debug.all().at(0), "\"There was a problem importing data for the file: " + fixture(c.file) + ":\"");
        }
    }
    EXPECT_EQ(LIBSFile::fromPath(fixture("v2_version4.h5"))->version(), 2);
    EXPECT_EQ(LIBSFile::fromPath(fixture("v3.h5"))->version(), 3);
}

// The layout as the acquisition software writes it, read by HDF5's own tool rather than by the code
// under test.
TEST(LIBSFileRecognition, TheFixturesHoldTheFileLayout)
{
    QProcess dump;
    dump.start("h5dump", {"-H", fixture("v3.h5")});
    ASSERT_TRUE(dump.waitForFinished(30000));
    const QString header = QString::fromUtf8(dump.readAllStandardOutput());
    for (const char* expected : {"GROUP \"PatternShotInfo\"", "ATTRIBUTE \"SpotSize\"", "H5T_STD_I32LE \"WarmupShots\";",
                                 "H5T_IEEE_F32LE \"EndZ\";", "GROUP \"Ablation_10\"", "DATASET \"ShotSpectra\"",
                                 "DATASPACE  SIMPLE { ( 4, 5 ) / ( 4, 5 ) }", "STRSIZE H5T_VARIABLE;"})
        EXPECT_TRUE(header.contains(QLatin1String(expected))) << expected;
}

TEST(LIBSFileDevices, LayoutThreeDevicesAreTypedScaledAndOrderedByTheirFirstWavelength)
{
    const QSharedPointer<LIBSFile> file = LIBSFile::fromPath(fixture("v3.h5"));
    ASSERT_TRUE(file && file->isValid());
    // 1577836800000 ms in an attribute, 1577840400000 ms in a fixed-length string dataset.
    EXPECT_EQ(file->experimentStart(), 1577836800.0);
    EXPECT_EQ(file->experimentEnd(), 1577840400.0);

    // The file lists Avantes_UV, Avantes_VIS, Camera; their axes start at 200, 400 and 100.
    const QList<QSharedPointer<Device>>& devices = file->devices();
    ASSERT_EQ(devices.size(), 3);
    const struct
    {
        const char* name;
        DeviceType type;
        double scale;
        std::vector<double> dark;
    } expected[] = {
        {"Camera", Iccd, 1e-7, {0, 0, 0, 0}},
        {"Avantes_UV", Glimra, 1e-5, {1, 2, 3, 4, 60000}},
        {"Avantes_VIS", Glimra, 1e-5, {10, 10, 10}},
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(devices[i]->name, expected[i].name);
        EXPECT_EQ(devices[i]->label, expected[i].name);
        EXPECT_FALSE(devices[i]->uuid.isNull());
        EXPECT_EQ(devices[i]->type, expected[i].type);
        EXPECT_EQ(devices[i]->timestampScale, expected[i].scale);
        EXPECT_EQ(values(devices[i]->darkSpectrum), expected[i].dark);
    }
    EXPECT_EQ(file->deviceTypes(), (QList<DeviceType>{Glimra, Iccd}));
    EXPECT_EQ(file->glimraDevices().size(), 2);
    EXPECT_TRUE(file->hasIccdData());
    EXPECT_TRUE(file->hasGlimraData());
    EXPECT_TRUE(file->isDarkSpectrumEnabled());
}

TEST(LIBSFileDevices, AxesAndDarkSpectraOfATypeAreJoinedInDeviceOrderAndCached)
{
    const QSharedPointer<LIBSFile> file = LIBSFile::fromPath(fixture("v3.h5"));
    ASSERT_TRUE(file);
    // Not sorted: the descending axis of Avantes_VIS stays as it is, beside its own dark values.
    const QSharedPointer<arma::vec>& axis = file->wavelength(Glimra);
    EXPECT_EQ(values(*axis), (std::vector<double>{200, 201, 202, 203, 204, 400, 399, 398}));
    EXPECT_EQ(values(*file->darkSpectrum(Glimra)), (std::vector<double>{1, 2, 3, 4, 60000, 10, 10, 10}));
    EXPECT_EQ(values(*file->wavelength(Iccd)), (std::vector<double>{100, 101, 102, 103}));

    // Cached: the same column, also after the devices changed.
    const_cast<QList<QSharedPointer<Device>>&>(file->devices()).first()->wavelengths.fill(0);
    EXPECT_EQ(file->wavelength(Glimra).data(), axis.data());
    EXPECT_EQ(values(*file->wavelength(Iccd)), (std::vector<double>{100, 101, 102, 103}));
    EXPECT_EQ(LIBSFile::allWavelengths().value(qMakePair(fixture("v3.h5"), Glimra)).data(), axis.data());
}

TEST(LIBSFileDevices, ATypeWithoutDevicesHasEmptyAxes)
{
    const QSharedPointer<LIBSFile> file = LIBSFile::fromPath(fixture("v2_iccd.h5"));
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->wavelength(Glimra)->is_empty());
    EXPECT_TRUE(file->darkSpectrum(Glimra)->is_empty());
}

TEST(LIBSFileDevices, LayoutTwoFindsItsTwoDeviceGroups)
{
    DebugCapture debug;
    const QSharedPointer<LIBSFile> iccd = LIBSFile::fromPath(fixture("v2_iccd.h5"));
    ASSERT_TRUE(iccd && iccd->isValid());
    ASSERT_EQ(iccd->devices().size(), 1);
    EXPECT_EQ(iccd->devices().first()->type, Iccd);
    EXPECT_EQ(iccd->devices().first()->timestampScale, 1e-6);
    EXPECT_EQ(values(iccd->devices().first()->darkSpectrum), (std::vector<double>{0, 0}));
    EXPECT_FALSE(iccd->hasGlimraData());
    EXPECT_EQ(debug.count("No Avantes device found!"), 1);
    EXPECT_EQ(debug.count("No ICCD device found!"), 0);

    const QSharedPointer<LIBSFile> avantes = LIBSFile::fromPath(fixture("v2.h5"));
    ASSERT_TRUE(avantes && avantes->isValid());
    ASSERT_EQ(avantes->devices().size(), 1);
    EXPECT_EQ(avantes->devices().first()->name, "Avantes");
    EXPECT_EQ(avantes->devices().first()->timestampScale, 1e-5);
    EXPECT_EQ(debug.count("Found Avantes device!"), 1);
    EXPECT_EQ(debug.count("No ICCD device found!"), 1);
    EXPECT_EQ(avantes->experimentStart(), 1577836800.0);
    EXPECT_EQ(avantes->experimentEnd(), 0.0); // none written
}

TEST(LIBSFileDevices, FaultyDeviceGroupsLeaveTheReaderInvalidWithTheDevicesReadBefore)
{
    const struct
    {
        const char* file;
        bool valid;
        int devices;
        std::vector<double> dark; // of the first device
    } cases[] = {
        {"v3_not_group.h5", false, 1, {5, 5, 5}},
        {"v3_wavelengths_missing.h5", false, 1, {5, 5, 5}},
        {"v3_wavelengths_2d.h5", false, 1, {5, 5, 5}},
        {"v3_wavelengths_nan.h5", false, 1, {5, 5, 5}},
        {"v3_empty_axes.h5", false, 3, {5, 5, 5}},
        {"v3_dark_2d.h5", true, 1, {0, 0, 0}},
        {"v3_dark_length.h5", true, 1, {0, 0, 0}},
        {"v3_start_text.h5", true, 1, {5, 5, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        DebugCapture debug;
        const QSharedPointer<LIBSFile> file = LIBSFile::fromPath(fixture(c.file));
        ASSERT_TRUE(file);
        EXPECT_EQ(file->isValid(), c.valid);
        ASSERT_EQ(file->devices().size(), c.devices);
        EXPECT_EQ(file->devices().first()->name, "Avantes_A");
        EXPECT_EQ(values(file->devices().first()->darkSpectrum), c.dark);
        EXPECT_EQ(debug.all().isEmpty(), c.valid) << debug.all().join("\n").toStdString();
    }
    EXPECT_EQ(LIBSFile::fromPath(fixture("v3_start_text.h5"))->experimentStart(), 0.0);
}

TEST(LIBSFileDevices, TheDarkCorrectionSettingIsReadWithTheDevices)
{
    QSettings().setValue("LIBS/UseDarkCorrection", false);
    const QSharedPointer<LIBSFile> off = LIBSFile::fromPath(fixture("v3.h5"));
    QSettings().remove("LIBS/UseDarkCorrection");
    ASSERT_TRUE(off);
    EXPECT_FALSE(off->isDarkSpectrumEnabled());
    EXPECT_TRUE(LIBSFile::fromPath(fixture("v3.h5"))->isDarkSpectrumEnabled());
}

TEST(LIBSFileShots, ProcessingCountsTheShotsAndAnnouncesItOnce)
{
    const QSharedPointer<LIBSFile> file = LIBSFile::fromPath(fixture("v3.h5"));
    ASSERT_TRUE(file);
    QSignalSpy done(file.data(), &LIBSFile::processingComplete);
    standardOutput([&] { file->processShots(); });
    EXPECT_EQ(done.count(), 1);
    // Line A: three parts of 1 + 3 shots; Grid B: 2; Spot C: 1.
    EXPECT_EQ(file->totalShots(), 15u);
    QStringList names = file->uniquePatternNames();
    names.sort();
    EXPECT_EQ(names, QStringList({"Grid B", "Line A", "Spot C"}));
}

TEST(LIBSFileShots, AFailingShotTableLeavesTheCountAndTheSignalOut)
{
    for (const char* name : {"v3_member_missing.h5", "v2_dangling.h5"}) {
        SCOPED_TRACE(name);
        const QSharedPointer<LIBSFile> file = LIBSFile::fromPath(fixture(name));
        ASSERT_TRUE(file && file->isValid());
        QSignalSpy done(file.data(), &LIBSFile::processingComplete);
        EXPECT_THROW(standardOutput([&] { file->processShots(); }), std::exception);
        EXPECT_EQ(done.count(), 0);
        EXPECT_EQ(file->totalShots(), 0u);
    }
}

TEST(LIBSFileShots, TheDumpListsDevicesAndPatterns)
{
    const QSharedPointer<LIBSFile> file = processed("v3.h5");
    ASSERT_TRUE(file);
    const std::string text = standardOutput([&] { file->dump(); });
    const QString start = QDateTime::fromMSecsSinceEpoch(1577836800000LL).toString("yyyy-MM-dd hh:mm:ss.zzz");
    // Camera: 3 parts of 4 spectra, Grid B's 2 and Spot C's 1; Avantes_VIS: 4 + 4 + 4 (one a
    // placeholder) + 2 placeholders for Grid B + 1. One spectrum is missing in all (Line A part 10).
    const std::string expected =
        "LIBS File: " + fixture("v3.h5").toStdString() + "\n"
        "  File version: 3\n"
        "  Experiment start: " + start.toStdString() + "\n"
        "  Experiment end: " + QDateTime::fromMSecsSinceEpoch(1577840400000LL).toString("yyyy-MM-dd hh:mm:ss.zzz").toStdString() + "\n"
        "  Devices:\n"
        "    Device name: Camera\n"
        "      Type: ICCD\n"
        "      Dark spectrum: 4 elements\n"
        "      Wavelengths: 4 elements, range 100 -> 103\n"
        "      Total spectra recorded for device: 15\n"
        "      Total spectra missing for device: 1\n"
        "    Device name: Avantes_UV\n"
        "      Type: Glimra\n"
        "      Dark spectrum: 5 elements\n"
        "      Wavelengths: 5 elements, range 200 -> 204\n"
        "      Total spectra recorded for device: 15\n"
        "      Total spectra missing for device: 1\n"
        "    Device name: Avantes_VIS\n"
        "      Type: Glimra\n"
        "      Dark spectrum: 3 elements\n"
        "      Wavelengths: 3 elements, range 400 -> 398\n"
        "      Total spectra recorded for device: 15\n"
        "      Total spectra missing for device: 1\n"
        "  Patterns:\n";
    ASSERT_GE(text.size(), expected.size());
    EXPECT_EQ(text.substr(0, expected.size()), expected);
    EXPECT_NE(text.find("  Line A:\n      Ablation pass count: 1\n"), std::string::npos) << text;
}

} // namespace

namespace {

// A layout-3 probe file holding only "Metadata" with its version attribute "3", written by h5py and
// then damaged by the snippet: it sees the file's bytes as `b`, the heap collection's offset as
// `heap`, the version's descriptor (length, collection, index) as `d` and the group's header as `hdr`.
QString damagedProbe(const QTemporaryDir& dir, const QString& name, const QString& damage)
{
    const QString file = dir.filePath(name);
    const QString code = QStringLiteral(
                             "import h5py,sys,struct\n"
                             "with h5py.File(sys.argv[1],'w') as f:\n"
                             "    f.create_group('Metadata').attrs['H5fileVersion']='3'\n"
                             "    hdr=h5py.h5o.get_info(f['Metadata'].id).addr\n"
                             "b=bytearray(open(sys.argv[1],'rb').read())\n"
                             "heap=b.index(b'GCOL')\n"
                             "d=b.index(struct.pack('<IQI',1,heap,1))\n")
                         + damage + QStringLiteral("\nopen(sys.argv[1],'wb').write(bytes(b))\n");
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), code, file});
    EXPECT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return file;
}

} // namespace

TEST(LIBSFileRecognition, DamagedFilesAreRefusedWithoutCrashOrHang)
{
    // Each damage once crashed the library inside the probe, made it allocate 4 GB or loop for ever.
    const struct
    {
        const char* file;
        const char* damage;
    } cases[] = {
        {"length.h5", "b[d:d+4]=struct.pack('<I',0xfffffff0)"},
        {"index.h5", "b[d+12:d+16]=struct.pack('<I',9)"},
        {"freespace.h5",
         "o=heap+16\n"
         "while struct.unpack('<H',b[o:o+2])[0]!=0:\n"
         "    o+=16+((struct.unpack('<Q',b[o+8:o+16])[0]+7)//8)*8\n"
         "b[o+8:o+16]=struct.pack('<Q',0)"},
        {"heapsize.h5", "b[heap+8:heap+16]=struct.pack('<Q',1<<50)"},
        {"header.h5", "b[hdr:hdr+24]=b'\\xa5'*24"},
        {"cut.h5", "b=b[:heap+20]"},
    };
    QTemporaryDir dir;
    EXPECT_TRUE(LIBSFile::isLIBSFile(damagedProbe(dir, QStringLiteral("sound.h5"), QStringLiteral("pass"))));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString file = damagedProbe(dir, QString::fromLatin1(c.file), QString::fromLatin1(c.damage));
        ostreltest::HangGuard guard(10000, c.file);
        EXPECT_FALSE(LIBSFile::isLIBSFile(file));
        DebugCapture debug;
        EXPECT_FALSE(LIBSFile::fromPath(file));
        ASSERT_EQ(debug.all().size(), 2);
        EXPECT_TRUE(debug.all().at(0).contains(file)) << debug.all().at(0).toStdString();
    }
}
