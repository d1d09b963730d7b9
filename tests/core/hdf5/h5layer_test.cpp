#include "hdf5/h5file.h"
#include "hdf5/h5lock.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtConcurrent>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

namespace {

class HDF5LayerAdditions : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir;
};

// Runs a Python snippet with Debian's interpreter; the file's path is argv[1]. Returns its output.
QString python(const QString& code, const QString& file)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), code, file});
    EXPECT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace

TEST_F(HDF5LayerAdditions, AttributesKeepTheTypeTheirArgumentPicks)
{
    const QString file = path("types.h5");
    {
        H5File f(file, H5File::Truncate);
        H5Group root = f.root();
        root.setAttribute(QStringLiteral("int"), 1);
        root.setAttribute(QStringLiteral("int64"), qint64(1));
        root.setAttribute(QStringLiteral("double"), 1.0);
        root.setAttribute(QStringLiteral("text"), QStringLiteral("1"));
        H5DataSet ds = root.writeDataSet(QStringLiteral("d"), OstrelArray{1.0});
        ds.setAttribute(QStringLiteral("flag"), 0);
    }
    const H5File f(file, H5File::ReadOnly);
    const H5Group root = f.root();
    EXPECT_EQ(root.attributeType(QStringLiteral("int")), H5StoredType::Int32);
    EXPECT_EQ(root.attributeType(QStringLiteral("int64")), H5StoredType::Int64);
    EXPECT_EQ(root.attributeType(QStringLiteral("double")), H5StoredType::Float64);
    EXPECT_EQ(root.attributeType(QStringLiteral("text")), H5StoredType::VariableUtf8Text);
    EXPECT_EQ(root.dataSet(QStringLiteral("d")).attributeType(QStringLiteral("flag")), H5StoredType::Int32);
    EXPECT_EQ(root.numberAttribute(QStringLiteral("int")), 1.0);
    EXPECT_THROW(root.attributeType(QStringLiteral("missing")), H5Error);

    // What an independent reader sees: numpy's names of the stored types and the scalar shapes.
    EXPECT_EQ(python(QStringLiteral("import h5py,sys\n"
                                    "f=h5py.File(sys.argv[1],'r')\n"
                                    "for k in ('int','int64','double'):\n"
                                    "    print(k, f.attrs[k].dtype, f.attrs.get_id(k).shape)\n"
                                    "print('flag', f['d'].attrs['flag'].dtype)\n"),
                     file),
              QStringLiteral("int int32 ()\nint64 int64 ()\ndouble float64 ()\nflag int32"));
}

TEST_F(HDF5LayerAdditions, StoredTypesOfForeignFilesAreToldApart)
{
    const QString file = path("foreign.h5");
    python(QStringLiteral("import h5py,sys,numpy as np\n"
                          "f=h5py.File(sys.argv[1],'w')\n"
                          "f.attrs['f32']=np.float32(1)\n"
                          "f.attrs['i16']=np.int16(1)\n"
                          "f.attrs['u8']=np.uint8(1)\n"
                          "f.attrs['big']=np.array(1, dtype='>i4')\n"
                          "f.attrs.create('fixed', np.bytes_('1'))\n"
                          "f.attrs['vlen']='1'\n"),
           file);
    const H5File f(file, H5File::ReadOnly);
    const H5Group root = f.root();
    struct Case {
        const char* name;
        H5StoredType type;
    };
    const Case cases[] = {{"f32", H5StoredType::Float32}, {"i16", H5StoredType::Int16},
                          {"u8", H5StoredType::UInt8},    {"big", H5StoredType::Other},
                          {"fixed", H5StoredType::OtherText}, {"vlen", H5StoredType::VariableUtf8Text}};
    for (const Case& c : cases)
        EXPECT_EQ(root.attributeType(QString::fromLatin1(c.name)), c.type) << c.name;
}

TEST_F(HDF5LayerAdditions, DatasetsReportRankExtentsAndStorage)
{
    const QString file = path("shapes.h5");
    python(QStringLiteral("import h5py,sys,numpy as np\n"
                          "f=h5py.File(sys.argv[1],'w')\n"
                          "f['flat']=np.arange(5.0)\n"
                          "f['table']=np.zeros((3,4))\n"
                          "f['scalar']=2.0\n"
                          "f.create_dataset('unwritten', shape=(1000,), dtype='f8')\n"
                          "f.create_dataset('packed', data=np.zeros(10000), chunks=(10000,), compression='gzip')\n"),
           file);
    const H5File f(file, H5File::ReadOnly);
    const H5Group root = f.root();
    struct Case {
        const char* name;
        int rank;
        QVector<quint64> extents;
    };
    const Case cases[] = {{"flat", 1, {5}}, {"table", 2, {3, 4}}, {"scalar", 0, {}}, {"unwritten", 1, {1000}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const H5DataSet ds = root.dataSet(QString::fromLatin1(c.name));
        EXPECT_EQ(ds.rank(), c.rank);
        EXPECT_EQ(ds.dimensions(), c.extents);
    }
    // Bytes in the file: 5 doubles; nothing for values never written; a zlib stream of 80,000 zero
    // bytes is a few hundred bytes.
    EXPECT_EQ(root.dataSet(QStringLiteral("flat")).storageSize(), 40u);
    EXPECT_EQ(root.dataSet(QStringLiteral("unwritten")).storageSize(), 0u);
    EXPECT_LT(root.dataSet(QStringLiteral("packed")).storageSize(), 1000u);
    EXPECT_EQ(root.dataSet(QStringLiteral("flat")).storedType(), H5StoredType::Float64);
}

TEST_F(HDF5LayerAdditions, CreatingAFileWhereNoneCanBeNamesTheUsersPath)
{
    const QString file = path("no/such/folder/x.ov4");
    try {
        H5File f(file, H5File::Truncate);
        FAIL() << "created";
    } catch (const H5Error& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QStringLiteral("Unable to create file ") + file))
            << e.what();
    }
}

TEST_F(HDF5LayerAdditions, OpenObjectsAreCountedUntilReleased)
{
    H5File f(path("count.h5"), H5File::Truncate);
    EXPECT_EQ(f.openObjectCount(), 1);
    {
        H5Group g = f.root().createGroup(QStringLiteral("g"));
        H5DataSet d = g.writeDataSet(QStringLiteral("d"), OstrelArray{1, 2});
        EXPECT_EQ(f.openObjectCount(), 3);
    }
    EXPECT_EQ(f.openObjectCount(), 1);
}

TEST_F(HDF5LayerAdditions, ManyThreadsUseTheLayerAtOnce)
{
    // Each task writes, copies and reads its own file; without the lock the library's C++ objects
    // are shared unguarded between threads.
    const auto work = [this](int i) {
        const QString file = dir.filePath(QStringLiteral("t%1.h5").arg(i));
        for (int round = 0; round < 20; ++round) {
            {
                H5File f(file, H5File::Truncate);
                H5Group g = f.root().createGroup(QStringLiteral("a/b"));
                H5DataSet d = g.writeDataSet(QStringLiteral("v"), OstrelArray(100, arma::fill::value(double(i))));
                d.setAttribute(QStringLiteral("i"), i);
                H5DataSet copy = d;
                copy = g.dataSet(QStringLiteral("v"));
            }
            const H5File f(file, H5File::ReadOnly);
            OstrelArray v;
            f.group(QStringLiteral("/a/b")).dataSet(QStringLiteral("v")).read(v);
            if (v.n_elem != 100 || v(99) != double(i)) return false;
        }
        return true;
    };
    std::atomic<int> good{0};
    auto all = std::async(std::launch::async, [&] {
        QList<int> tasks;
        for (int i = 0; i < 8; ++i)
            tasks << i;
        QtConcurrent::blockingMap(tasks, [&](int i) {
            if (work(i)) ++good;
        });
    });
    ASSERT_EQ(all.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "hung";
    EXPECT_EQ(good.load(), 8);
}

// Texts given in UTF-8 are stored as the same texts given as QStrings: one variable-length UTF-8
// string each, read back unchanged, by h5py too.
TEST_F(HDF5LayerAdditions, Utf8TextsAreStoredAsTheirQStringsAre)
{
    const QStringList texts = {QString(), QStringLiteral("plain"), QString::fromUtf8("é € 😀"),
                               QStringLiteral("{\n    \"a\": 1\n}\n")};
    std::vector<QByteArray> bytes;
    for (const QString& text : texts)
        bytes.push_back(text.toUtf8());
    const QString file = path("texts.h5");
    {
        H5File f(file, H5File::Truncate);
        H5Group root = f.root();
        root.writeDataSet(QStringLiteral("strings"), texts);
        root.writeDataSet(QStringLiteral("bytes"), bytes);
        root.writeDataSet(QStringLiteral("none"), std::vector<QByteArray>());
    }
    const H5File f(file, H5File::ReadOnly);
    EXPECT_EQ(f.root().dataSet(QStringLiteral("bytes")).readStrings(), texts);
    EXPECT_EQ(f.root().dataSet(QStringLiteral("none")).readStrings(), QStringList());
    EXPECT_EQ(python(QStringLiteral("import h5py,sys\n"
                                    "f=h5py.File(sys.argv[1],'r')\n"
                                    "a,b=f['strings'],f['bytes']\n"
                                    "print(a.dtype==b.dtype, h5py.check_string_dtype(b.dtype).encoding,\n"
                                    "      list(a.asstr()[()])==list(b.asstr()[()]), f['none'].shape)\n"),
                     file),
              QStringLiteral("True utf-8 True (0,)"));
}

// Members named by a plain name or by a path (whose missing groups are made), each kind of member,
// texts one after another in the same group, read back by h5py; starting the system's writes of an
// open file (and of one being written) changes nothing of what it holds.
TEST_F(HDF5LayerAdditions, MembersByNameOrPathAreMadeWhereTheirNamesSay)
{
    struct Case
    {
        const char* name;
        const char* kind; // "group", "numbers" or "text"
    };
    const Case cases[] = {
        {"plain", "group"},       {"made/on/its/way", "group"}, {"values", "numbers"}, {"deep/er/values", "numbers"},
        {"record 1", "text"},     {"record 2", "text"},         {"in/a/group", "text"},  {"made/on/text", "text"},
    };
    const QString file = path("members.h5");
    {
        H5File f(file, H5File::Truncate);
        H5Group root = f.root();
        for (const Case& c : cases) {
            const QString name = QString::fromLatin1(c.name);
            if (qstrcmp(c.kind, "group") == 0)
                root.createGroup(name);
            else if (qstrcmp(c.kind, "numbers") == 0)
                root.writeDataSet(name, std::vector<double>{1.5, -2.0});
            else
                root.writeText(name, QStringLiteral("text of ") + name);
            f.startWriteback();
        }
    }
    H5File(file, H5File::ReadOnly).startWriteback();
    // Every member by its path: its kind, and its value where it holds one.
    EXPECT_EQ(python(QStringLiteral("import h5py,sys\n"
                                    "f=h5py.File(sys.argv[1],'r')\n"
                                    "def show(n,o):\n"
                                    "  if isinstance(o,h5py.Group): print(n,'group')\n"
                                    "  elif o.shape==(): print(n,o.asstr()[()])\n"
                                    "  else: print(n,list(o[()]))\n"
                                    "f.visititems(show)\n"),
                     file),
              QStringLiteral("deep group\n"
                             "deep/er group\n"
                             "deep/er/values [1.5, -2.0]\n"
                             "in group\n"
                             "in/a group\n"
                             "in/a/group text of in/a/group\n"
                             "made group\n"
                             "made/on group\n"
                             "made/on/its group\n"
                             "made/on/its/way group\n"
                             "made/on/text text of made/on/text\n"
                             "plain group\n"
                             "record 1 text of record 1\n"
                             "record 2 text of record 2\n"
                             "values [1.5, -2.0]"));
}
