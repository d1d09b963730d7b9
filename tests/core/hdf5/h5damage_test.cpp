#include "hdf5/h5file.h"
#include "hdf5/h5parts.h"

#include "hangguard.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Writes a file with h5py (Debian's interpreter) holding the variable-length texts "abc" in the
// dataset "t" and "hello" in the root attribute "a", then damages it as `damage` says: the
// snippet sees the file's bytes as `b` (a bytearray), the offset of the global heap collection as
// `heap`, and the offsets of the two texts' descriptors as `dt` and `da`.
QString damagedFile(const QTemporaryDir& dir, const char* name, const char* damage)
{
    const QString file = dir.filePath(QString::fromLatin1(name));
    const QString code = QStringLiteral(
                             "import h5py,sys,struct\n"
                             "with h5py.File(sys.argv[1],'w') as f:\n"
                             "    f['t']=['abc']\n"
                             "    f.attrs['a']='hello'\n"
                             "b=bytearray(open(sys.argv[1],'rb').read())\n"
                             "heap=b.index(b'GCOL')\n"
                             "dt=b.index(struct.pack('<IQ',3,heap))\n"
                             "da=b.index(struct.pack('<IQ',5,heap))\n")
                         + QString::fromLatin1(damage)
                         + QStringLiteral("\nopen(sys.argv[1],'wb').write(bytes(b))\n");
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), code, file});
    EXPECT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return file;
}

} // namespace

TEST(HDF5DamagedFiles, DamagedVariableLengthTextsAreRefusedBeforeTheLibraryReadsThem)
{
    // Each damage once made the library allocate gigabytes, copy past its buffer or loop for ever.
    // The heap collection's first object (index 1, "abc") starts 16 bytes in: index (2), references
    // (2), reserved (4), size (8); the free space (index 0) follows the two objects.
    struct Case
    {
        const char* name;
        const char* damage;
        bool attribute;
        const char* expected;
    };
    const Case cases[] = {
        {"length.h5", "b[dt:dt+4]=struct.pack('<I',0xfffffff0)", false, "claims 4294967280 bytes in a file of"},
        {"object.h5", "b[heap+24:heap+32]=struct.pack('<Q',8)", false, "its heap object holds 8"},
        {"overrun.h5", "b[heap+24:heap+32]=struct.pack('<Q',200)", false, "do not fit it"},
        {"index.h5", "b[da+12:da+16]=struct.pack('<I',77)", true, "has no object 77"},
        {"heapsize.h5", "b[heap+8:heap+16]=struct.pack('<Q',1<<40)", true, "claims 1099511627776 bytes"},
        {"freespace.h5",
         "o=heap+16\n"
         "while struct.unpack('<H',b[o:o+2])[0]!=0:\n"
         "    o+=16+((struct.unpack('<Q',b[o+8:o+16])[0]+7)//8)*8\n"
         "b[o+8:o+16]=struct.pack('<Q',0)",
         true, "do not fit it"},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = damagedFile(dir, c.name, c.damage);
        ostreltest::HangGuard guard(10000, c.name);
        const H5File f(file, H5File::ReadOnly);
        try {
            if (c.attribute)
                f.root().textAttribute(QStringLiteral("a"));
            else
                f.root().dataSet(QStringLiteral("t")).readStrings();
            FAIL() << "no failure";
        } catch (const H5Error& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(c.expected), std::string::npos) << what;
            EXPECT_NE(what.find(file.toStdString()), std::string::npos) << what;
            EXPECT_NE(what.find(c.attribute ? "attribute a" : "dataset /t"), std::string::npos) << what;
        }
    }
}

TEST(HDF5DamagedFiles, SoundTextsReadAndLengthLimitsNameTheObject)
{
    QTemporaryDir dir;
    const QString file = damagedFile(dir, "sound.h5", "pass");
    const H5File f(file, H5File::ReadOnly);
    f.requireIntact();
    f.root().requireIntact();
    EXPECT_EQ(f.root().dataSet(QStringLiteral("t")).readStrings(), QStringList{QStringLiteral("abc")});
    EXPECT_EQ(f.root().textAttribute(QStringLiteral("a")), QStringLiteral("hello"));
    EXPECT_EQ(f.root().textAttribute(QStringLiteral("a"), 5), QStringLiteral("hello"));
    EXPECT_EQ(f.root().dataSet(QStringLiteral("t")).readText(3), QStringLiteral("abc"));
    try {
        f.root().textAttribute(QStringLiteral("a"), 4);
        FAIL() << "no failure";
    } catch (const H5Error& e) {
        EXPECT_NE(std::string(e.what()).find("attribute a of / in " + file.toStdString()), std::string::npos)
            << e.what();
        EXPECT_NE(std::string(e.what()).find("a text of 5 bytes is longer than the 4 bytes"), std::string::npos)
            << e.what();
    }
    EXPECT_THROW(f.root().dataSet(QStringLiteral("t")).readText(2), H5Error);
}

TEST(HDF5DamagedFiles, ChecksLearntOfAnOpenDoNotOutliveItNorKeepARefusal)
{
    // A file read soundly, then damaged in place and opened again (with the first open closed, or
    // still open so that the library shares it), is checked anew; within one open a refusal repeats.
    const char* damage = "b[heap+24:heap+32]=struct.pack('<Q',8)";
    const struct
    {
        const char* name;
        bool firstStaysOpen;
    } cases[] = {{"closed.h5", false}, {"open.h5", true}};
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = damagedFile(dir, c.name, "pass");
        auto first = std::make_unique<H5File>(file, H5File::ReadOnly);
        EXPECT_EQ(first->root().dataSet(QStringLiteral("t")).readStrings(), QStringList{QStringLiteral("abc")});
        EXPECT_EQ(first->root().textAttribute(QStringLiteral("a")), QStringLiteral("hello"));
        if (!c.firstStaysOpen) first.reset();
        // The same damage as in place: the text's heap object claims 8 bytes.
        QProcess p;
        p.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral("-c"),
                 QStringLiteral("import sys,struct\n"
                                "b=bytearray(open(sys.argv[1],'rb').read())\n"
                                "heap=b.index(b'GCOL')\n%1\n"
                                "f=open(sys.argv[1],'r+b'); f.write(bytes(b)); f.close()\n")
                     .arg(QString::fromLatin1(damage)),
                 file});
        ASSERT_TRUE(p.waitForFinished(30000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        const H5File again(file, H5File::ReadOnly);
        for (int call = 0; call < 2; ++call) {
            try {
                again.root().dataSet(QStringLiteral("t")).readStrings();
                FAIL() << "no failure in read " << call + 1;
            } catch (const H5Error& e) {
                EXPECT_NE(std::string(e.what()).find("its heap object holds 8"), std::string::npos) << e.what();
            }
        }
    }
}

TEST(HDF5DamagedFiles, AFileShorterThanItsRecordedDataIsRefused)
{
    // Cut short, the file records more bytes than it has; the library itself refuses to open it,
    // or the check does when it opened.
    QTemporaryDir dir;
    const QString file = damagedFile(dir, "short.h5", "b=b[:len(b)-100]");
    try {
        const H5File f(file, H5File::ReadOnly);
        f.requireIntact();
        FAIL() << "no failure";
    } catch (const H5Error& e) {
        EXPECT_NE(std::string(e.what()).find(file.toStdString()), std::string::npos) << e.what();
    }
}

TEST(HDF5DamagedFiles, DamagedAttributeMessagesAreRefusedBeforeTheLibraryDecodesThem)
{
    // h5py writes version-1 object headers (no checksums): the root group's messages start 16 bytes
    // into its header as type (2), size (2), flags (1), reserved (3) and data. Decoding damaged
    // attribute messages once made the library read memory it had freed. The root group's header is
    // checked before the library opens the file, other objects' before their attributes are read.
    // A continuation message (type 16) moves on to the chunk it names.
    const char* findAttribute = "import h5py\n"
                                "with h5py.File(sys.argv[1],'r') as g: hdr=h5py.h5o.get_info(g['/'].id).addr\n"
                                "o=hdr+16\n"
                                "while struct.unpack('<H',b[o:o+2])[0]!=12:\n"
                                "    if struct.unpack('<H',b[o:o+2])[0]==16: o=struct.unpack('<Q',b[o+8:o+16])[0]\n"
                                "    else: o+=8+struct.unpack('<H',b[o+2:o+4])[0]\n";
    const struct
    {
        const char* name;
        const char* damage;
        const char* expected;
    } cases[] = {
        {"namesize.h5", "b[o+10:o+12]=struct.pack('<H',0x7fff)", "an attribute message claims more than it holds"},
        {"shared.h5", "b[o+4]|=2", "shared"},
        {"version.h5", "b[o+8]=9", "an attribute message has version 9"},
        // A text type of 1000 bytes over the 16-byte descriptor the message holds: the library copied
        // 1000 bytes out of it.
        {"values.h5",
         "ns=struct.unpack('<H',b[o+10:o+12])[0]; t=o+16+((ns+7)//8)*8\n"
         "b[t]=(b[t]&0xf0)|3; b[t+4:t+8]=struct.pack('<I',1000)",
         "an attribute claims more values than its message holds"},
        // Characters of 100 MB: the library sized its buffer by the length times that.
        {"character.h5",
         "ns=struct.unpack('<H',b[o+10:o+12])[0]; t=o+16+((ns+7)//8)*8\n"
         "b[t+12:t+16]=struct.pack('<I',100000000)",
         "its texts claim characters of 100000000 bytes"},
        {"size.h5", "b[o+2:o+4]=struct.pack('<H',0xfff0)", "runs past its chunk"},
        // A name without its zero byte: the library copied it on past the message.
        {"unended.h5", "ns=struct.unpack('<H',b[o+10:o+12])[0]; b[o+16+ns-1]=ord('x')",
         "an attribute's name is not ended as it says"},
        // An attribute message of no name, type or extent: failing to decode it while listing the
        // attributes made the library close attributes it had never opened.
        {"empty.h5", "b[o+10:o+16]=bytes(6)", "an attribute's name is not ended as it says"},
        // A zero byte inside the name (for its one letter): the library stored a name shorter than it
        // said and, listing the attributes, failed on it the same way.
        {"innerzero.h5", "b[o+16]=0", "an attribute's name is not ended as it says"},
        // The text type turned into an enumeration: the library took the text's bytes for member
        // names and copied them past the message.
        {"enum.h5", "ns=struct.unpack('<H',b[o+10:o+12])[0]; t=o+16+((ns+7)//8)*8\n"
                    "b[t]=(b[t]&0xf0)|8; b[t+1:t+3]=struct.pack('<H',40)",
         "an attribute's type: "},
        {"extent.h5",
         "ns=struct.unpack('<H',b[o+10:o+12])[0]; ts=struct.unpack('<H',b[o+12:o+14])[0]\n"
         "e=o+16+((ns+7)//8)*8+((ts+7)//8)*8; b[e]=9",
         "an attribute's extent is damaged"},
        // The header's count of messages (2 bytes at 2) says one: the library decodes every message of
        // every chunk all the same, the damaged attribute too.
        {"beyondcount.h5", "b[o+10:o+12]=struct.pack('<H',0x7fff); b[hdr+2:hdr+4]=struct.pack('<H',1)",
         "an attribute message claims more than it holds"},
        // A continuation chunk of 16 GB made the library allocate it while it opened the file.
        {"continuation.h5", "o=hdr+16\nb[o+16:o+24]=struct.pack('<Q',1<<34)", "lies outside the file"},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = damagedFile(dir, c.name, (QByteArray(findAttribute) + c.damage).constData());
        ostreltest::HangGuard guard(10000, c.name);
        try {
            const H5File f(file, H5File::ReadOnly);
            f.root().hasAttribute(QStringLiteral("a"));
            f.root().textAttribute(QStringLiteral("a"));
            FAIL() << "no failure";
        } catch (const H5Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(file.toStdString()), std::string::npos) << e.what();
        }
    }
}

TEST(HDF5DamagedFiles, DamagedGroupIndexesAreRefusedBeforeTheLibraryWalksThem)
{
    // h5py makes old-style groups: a symbol-table message (type 17: B-tree and name heap addresses)
    // in a version-1 header; the B-tree node ("TREE": type, level, entries, two siblings, then key,
    // child, key, ...) points at symbol nodes ("SNOD": version, reserved, entry count). Walking a
    // damaged one once made the library copy from address 0.
    const char* findTree = "import h5py\n"
                           "with h5py.File(sys.argv[1],'r+') as g:\n"
                           "    g.create_group('grp').create_group('inner')\n"
                           "b=bytearray(open(sys.argv[1],'rb').read())\n"
                           "with h5py.File(sys.argv[1],'r') as g: hdr=h5py.h5o.get_info(g['grp'].id).addr\n"
                           "o=hdr+16\n"
                           "while struct.unpack('<H',b[o:o+2])[0]!=17:\n"
                           "    if struct.unpack('<H',b[o:o+2])[0]==16: o=struct.unpack('<Q',b[o+8:o+16])[0]\n"
                           "    else: o+=8+struct.unpack('<H',b[o+2:o+4])[0]\n"
                           "tree,heap=struct.unpack('<QQ',b[o+8:o+24])\n"
                           "child=tree+8+16+8\n"
                           "snod=struct.unpack('<Q',b[child:child+8])[0]\n";
    const struct
    {
        const char* name;
        const char* damage;
        const char* expected;
    } cases[] = {
        {"child.h5", "b[child:child+8]=struct.pack('<Q',0xffffffffffffff00)", "a symbol node lies outside the file"},
        {"entries.h5", "b[snod+6:snod+8]=struct.pack('<H',0xffff)", "a symbol node claims 65535 entries"},
        {"tree.h5", "b[tree:tree+4]=b'XXXX'", "a node of its B-tree is none"},
        {"heap.h5", "b[heap+8:heap+16]=struct.pack('<Q',1<<40)", "the heap of its names lies outside the file"},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = damagedFile(dir, c.name, (QByteArray(findTree) + c.damage).constData());
        ostreltest::HangGuard guard(10000, c.name);
        const H5File f(file, H5File::ReadOnly);
        const H5Group group = f.root().group(QStringLiteral("grp"));
        // Listing the group, looking a member up in it, and looking one up by a path through it from
        // the root (the library walks each step's index in turn).
        for (int call = 0; call < 3; ++call) {
            try {
                if (call == 0) group.memberNames();
                if (call == 1) group.hasGroup(QStringLiteral("inner"));
                if (call == 2) f.root().hasGroup(QStringLiteral("grp/inner"));
                FAIL() << "no failure";
            } catch (const H5Error& e) {
                EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
                EXPECT_NE(std::string(e.what()).find("/grp of " + file.toStdString()), std::string::npos) << e.what();
            }
        }
    }
    // The sound file lists its member.
    const QString sound = damagedFile(dir, "soundgroup.h5", (QByteArray(findTree) + "pass").constData());
    const H5File f(sound, H5File::ReadOnly);
    EXPECT_EQ(f.root().group(QStringLiteral("grp")).memberNames(), QStringList{QStringLiteral("inner")});
}

TEST(HDF5DamagedFiles, NumberTypesWhoseBitsLieOutsideTheirBytesAreRefused)
{
    // An integer attribute "n" of 4 bytes whose type message (8 bytes, then bit offset and precision)
    // is made to claim 65535 bits of precision: the library's conversion copied bits past the value.
    const char* damage = "import h5py\n"
                         "with h5py.File(sys.argv[1],'r+') as g: g.attrs.create('n', 5, dtype='<i4')\n"
                         "b=bytearray(open(sys.argv[1],'rb').read())\n"
                         "with h5py.File(sys.argv[1],'r') as g: hdr=h5py.h5o.get_info(g['/'].id).addr\n"
                         "o=hdr+16\n"
                         "while not (struct.unpack('<H',b[o:o+2])[0]==12 and b[o+16:o+18]==b'n\\0'):\n"
                         "    if struct.unpack('<H',b[o:o+2])[0]==16: o=struct.unpack('<Q',b[o+8:o+16])[0]\n"
                         "    else: o+=8+struct.unpack('<H',b[o+2:o+4])[0]\n"
                         "t=o+16+8\n"
                         "b[t+10:t+12]=struct.pack('<H',0xffff)";
    QTemporaryDir dir;
    const QString file = damagedFile(dir, "precision.h5", damage);
    const H5File f(file, H5File::ReadOnly);
    try {
        f.root().numberAttribute(QStringLiteral("n"));
        FAIL() << "no failure";
    } catch (const H5Error& e) {
        EXPECT_NE(std::string(e.what()).find("attribute n of " + file.toStdString() + ": its number type is damaged"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_EQ(H5File(damagedFile(dir, "number.h5", "with open(sys.argv[1],'r+b'): pass\n"
                                                   "import h5py\n"
                                                   "with h5py.File(sys.argv[1],'r+') as g: g.attrs.create('n', 5, dtype='<i4')\n"
                                                   "b=bytearray(open(sys.argv[1],'rb').read())"),
                     H5File::ReadOnly)
                  .root()
                  .numberAttribute(QStringLiteral("n")),
              5.0);
}

TEST(HDF5DamagedFiles, DatasetTypesThatDoNotDecodeInsideTheirMessageAreRefusedBeforeTheOpen)
{
    // A compound dataset whose type message (type 3 in its version-1 header) claims 65535 members in
    // its class bit field (bytes 1 and 2 of the type): the library would read names and member types
    // past the message while it opened the dataset.
    const char* damage = "import h5py, numpy\n"
                         "t=numpy.dtype([('label','S8'),('mass','<f4')])\n"
                         "with h5py.File(sys.argv[1],'r+') as g: g['table']=numpy.zeros(2,dtype=t)\n"
                         "b=bytearray(open(sys.argv[1],'rb').read())\n"
                         "with h5py.File(sys.argv[1],'r') as g: hdr=h5py.h5o.get_info(g['table'].id).addr\n"
                         "o=hdr+16\n"
                         "while struct.unpack('<H',b[o:o+2])[0]!=3: o+=8+struct.unpack('<H',b[o+2:o+4])[0]\n"
                         "assert b[o+8]&15==6\n"
                         "b[o+9:o+11]=struct.pack('<H',0xffff)";
    QTemporaryDir dir;
    const QString file = damagedFile(dir, "members.h5", damage);
    ostreltest::HangGuard guard(10000, "members.h5");
    const H5File f(file, H5File::ReadOnly);
    try {
        f.root().dataSet(QStringLiteral("table"));
        FAIL() << "no failure";
    } catch (const H5Error& e) {
        EXPECT_NE(std::string(e.what()).find("The HDF5 object /table of " + file.toStdString() + " is damaged: its type: "),
                  std::string::npos)
            << e.what();
    }
    // Undamaged, the dataset opens and its records read.
    const QString sound = damagedFile(dir, "sound.h5",
                                      "import h5py, numpy\n"
                                      "t=numpy.dtype([('label','S8'),('mass','<f4')])\n"
                                      "with h5py.File(sys.argv[1],'r+') as g: g['table']=numpy.zeros(2,dtype=t)\n"
                                      "b=bytearray(open(sys.argv[1],'rb').read())");
    const H5File g(sound, H5File::ReadOnly);
    EXPECT_EQ(h5parts::readCompound(g.root().dataSet(QStringLiteral("table")),
                                    {{QStringLiteral("mass"), h5parts::Member::Float32, 0}})
                  .front()
                  .floats.size(),
              2u);
}

TEST(HDF5DamagedFiles, CompoundMembersOutsideTheirRecordsAreRefusedBeforeTheLibraryConvertsThem)
{
    // Records of 16 bytes: "label" (8 bytes of text at 0), "mass" (float at 8) and "lo" (float at 12).
    // A compound type message of version 1 gives each member its name padded to 8 bytes, then its
    // offset in 4 bytes; the offset of "lo" is moved (its name follows the zero byte that ends the
    // member before it, which tells it from the "lo" of the attribute's "hello"). Offsets outside the record once made the
    // library's conversion read freed memory or crash.
    const auto withLoAt = [](quint64 offset) {
        return QStringLiteral("import h5py, numpy\n"
                              "t=numpy.dtype([('label','S8'),('mass','<f4'),('lo','<f4')])\n"
                              "with h5py.File(sys.argv[1],'r+') as g:\n"
                              "    g['table']=numpy.array([(b'Fe56',56.0,55.5),(b'Cu63',63.0,62.5)],dtype=t)\n"
                              "b=bytearray(open(sys.argv[1],'rb').read())\n"
                              "o=b.index(b'\\0lo\\0\\0\\0\\0\\0\\0')+9\n"
                              "assert struct.unpack('<I',b[o:o+4])[0]==12\n"
                              "b[o:o+4]=struct.pack('<I',%1)")
            .arg(offset)
            .toUtf8();
    };
    const std::vector<h5parts::Member> members{{QStringLiteral("label"), h5parts::Member::Text, 8},
                                               {QStringLiteral("mass"), h5parts::Member::Float32, 0},
                                               {QStringLiteral("lo"), h5parts::Member::Float32, 0}};
    const struct
    {
        quint64 offset;
        const char* expected; // null: read
    } cases[] = {
        {12, nullptr},
        {4244635716, "the member \"lo\" (4 bytes at byte 4244635716) does not lie inside its records of 16 bytes"},
        {4456448, "the member \"lo\" (4 bytes at byte 4456448) does not lie inside its records of 16 bytes"},
        {13, "the member \"lo\" (4 bytes at byte 13) does not lie inside its records of 16 bytes"},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        const QByteArray damage = withLoAt(c.offset);
        const QString file = damagedFile(dir, qPrintable(QStringLiteral("compound%1.h5").arg(c.offset)),
                                         damage.constData());
        const H5File f(file, H5File::ReadOnly);
        const H5DataSet table = f.root().dataSet(QStringLiteral("table"));
        if (!c.expected) {
            const std::vector<h5parts::Column> columns = h5parts::readCompound(table, members);
            EXPECT_EQ(columns[0].texts, (QList<QByteArray>{"Fe56", "Cu63"}));
            EXPECT_EQ(columns[2].floats, (std::vector<float>{55.5f, 62.5f}));
            continue;
        }
        try {
            h5parts::readCompound(table, members);
            ADD_FAILURE() << "no failure";
        } catch (const H5Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(file.toStdString()), std::string::npos) << e.what();
        }
    }
}
