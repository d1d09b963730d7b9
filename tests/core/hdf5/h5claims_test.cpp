/*
 * Builds one HDF5 file through h5py and reads it back through H5File, to check that the reader
 * compares what a dataset claims with what is stored. Datasets with an extent but no data must end
 * in H5Error. The written ones in the same file must still give their values, so a check that
 * refuses too much fails here as well.
 */
#include "hdf5/h5file.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Writes a file with h5py (Debian's interpreter), the path as argv[1].
void python(const QString& code, const QString& file)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), code, file});
    // ASSERT macros return from the function they stand in, so this helper has to return void.
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

} // namespace

TEST(HDF5Claims, DatasetsThatClaimMoreThanTheirFileHoldsAreRefusedBeforeAllocating)
{
    // h5py allocates no storage for a dataset never written: its extent alone claims the values, a
    // few kilobytes of file asking for petabytes. Written datasets of every form still read.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("claims.h5"));
    python(QStringLiteral("import h5py,sys,numpy as np\n"
                          "f=h5py.File(sys.argv[1],'w')\n"
                          "f.create_dataset('petabytes', shape=(562949953421312,), dtype='f8')\n"
                          "f.create_dataset('chunked', shape=(10**13,), dtype='f8', chunks=(2**20,), compression='gzip')\n"
                          "f.create_dataset('fixed', shape=(10**8,), dtype='S40')\n"
                          "f.create_dataset('numbers', data=np.arange(5.0))\n"
                          "f.create_dataset('packed', data=np.zeros(100000), chunks=(1000,), compression='gzip')\n"
                          "f.create_dataset('texts', data=np.array([b'ab', b'cd'], dtype='S4'))\n"
                          "f['vlen']=['x','yz']\n"
                          "f.attrs.create('bigtext', np.bytes_('abc'))\n"),
           file);
    const H5File f(file, H5File::ReadOnly);
    const H5Group root = f.root();
    // One contiguous and one chunked, compressed layout: 2^49 doubles claim 2^52 bytes, 10^13
    // doubles claim 80 TB.
    for (const char* name : {"petabytes", "chunked"}) {
        SCOPED_TRACE(name);
        const H5DataSet ds = root.dataSet(QString::fromLatin1(name));
        std::vector<double> v;
        EXPECT_THROW(ds.read(v), H5Error);
        OstrelArray a;
        EXPECT_THROW(ds.read(a), H5Error);
        // Still empty, so the refusal came before the vector was sized.
        EXPECT_TRUE(v.empty());
    }
    // Caught by hand because the message is checked too; 10^8 texts of 40 bytes would take 4 GB.
    try {
        root.dataSet(QStringLiteral("fixed")).readStrings();
        FAIL() << "no failure";
    } catch (const H5Error& e) {
        EXPECT_NE(std::string(e.what()).find("/fixed of " + file.toStdString()), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("claims 100000000 elements of 40 bytes"), std::string::npos) << e.what();
    }

    OstrelArray numbers;
    root.dataSet(QStringLiteral("numbers")).read(numbers);
    EXPECT_EQ(numbers.n_elem, 5u);
    EXPECT_EQ(numbers[4], 4.0);
    std::vector<double> packed;
    // The zeros take 800000 bytes unpacked but far less in the file, so outgrowing the stored
    // bytes alone must not cause a refusal.
    root.dataSet(QStringLiteral("packed")).read(packed);
    EXPECT_EQ(packed.size(), 100000u);
    // Each text fills two of its four bytes; the zero padding must not come back.
    EXPECT_EQ(root.dataSet(QStringLiteral("texts")).readStrings(), (QStringList{"ab", "cd"}));
    EXPECT_EQ(root.dataSet(QStringLiteral("vlen")).readStrings(), (QStringList{"x", "yz"}));
    EXPECT_EQ(root.textAttribute(QStringLiteral("bigtext")), QStringLiteral("abc"));
}
