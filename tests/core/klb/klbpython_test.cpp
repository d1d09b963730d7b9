#include "klbtestarchive.h"

#include "python/ostrelpython.h"
#include "testenv.h"

#include <QSettings>
#include <QTemporaryDir>

namespace {

using namespace klbtest;

class KLBFromPython : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        QSettings().setValue(QStringLiteral("PythonEnabled"), true);
        OvPy().setThreaded(false);
        OvPy().clearError();

        const QString tile = "<Tile><Row>0</Row><Column>0</Column><thumbInfoList>"
                             "<T><DecodeWidth>30</DecodeWidth><SavedPath>Experiment\\Pictures\\a.png</SavedPath></T>"
                             "<T><DecodeWidth>12</DecodeWidth><SavedPath>Experiment\\Pictures\\b.png</SavedPath></T>"
                             "</thumbInfoList></Tile>";
        const QString picture = "<ImportedImages><P><SampleName>Overview</SampleName><NoOfXsegment>1</NoOfXsegment>"
                                "<NoOfYsegment>1</NoOfYsegment><LayerdImages>" +
                                tile +
                                "</LayerdImages><Point1X>0</Point1X><Point1Y>5</Point1Y><Point2X>5</Point2X>"
                                "<Point2Y>0</Point2Y><Point3X>10</Point3X><Point3Y>5</Point3Y><Point4X>5</Point4X>"
                                "<Point4Y>10</Point4Y></P></ImportedImages>";
        ArchiveBuilder b;
        b.addIndex(indexXml({{"Zircon", "id-1", {{"Spot", "12.5"}, {"Unit", "ppm"}}}}, picture))
            .add("Pictures/a.png", solidTile(30, 20, Qt::red))
            .add("Pictures/b.png", solidTile(12, 8, Qt::blue))
            .add("ScanData/id-1/run.csv", "t,v\n");
        archive = tmp.filePath("experiment.klb");
        ASSERT_TRUE(b.write(archive));
        OvPy().mainModule().addVariable("archive", archive);
        OvPy().mainModule().addVariable("missing", tmp.filePath("missing.klb"));
    }
    void TearDown() override { ostreltest::waitFor([] { return !OvPy().isEvaluating(); }, 5000); }

    void run(const QString& code)
    {
        QString err;
        const auto c = QObject::connect(&OvPy(), &OstrelPython::pythonStdErr, [&err](const QString& t) { err += t; });
        OvPy().evalString(code, OstrelPyObject(), 257);
        QObject::disconnect(c);
        ASSERT_FALSE(OvPy().hasError()) << code.toStdString() << "\n" << err.toStdString();
    }
    QVariant eval(const QString& expression) { return OvPy().mainModule().evalScript(expression, 258); }

    QTemporaryDir tmp;
    QString archive;
};

TEST_F(KLBFromPython, ScriptsOpenArchivesAndReadEntriesAndPatterns)
{
    run("from ostrel.KLB import KLBFile\n"
        "k = KLBFile(archive)\n"
        "names = k.allNames()\n"
        "body = k.readFile('ScanData/id-1/run.csv')\n"
        "body_binary = k.readFile('ScanData/id-1/run.csv', True)\n"
        "meta = k.patternMetadata()\n");
    EXPECT_EQ(eval("names").toStringList(),
              QStringList({"Experiment.xml", "Pictures/a.png", "Pictures/b.png", "ScanData/id-1/run.csv"}));
    EXPECT_EQ(eval("type(body).__name__").toString(), "bytes");
    EXPECT_EQ(eval("body").toByteArray(), QByteArray("t,v\n"));
    EXPECT_EQ(eval("body_binary == body").toBool(), true);
    EXPECT_EQ(eval("k.patternID('Zircon')").toString(), "id-1");
    EXPECT_EQ(eval("k.patternName('id-1')").toString(), "Zircon");
    EXPECT_EQ(eval("meta['Zircon']['Spot']").toDouble(), 12.5);
    EXPECT_EQ(eval("meta['Zircon']['Unit']").toString(), "ppm");
    EXPECT_EQ(eval("k.imageNames()").toStringList(), QStringList({"Overview"}));
    EXPECT_EQ(eval("k.sampleMapNames()").toStringList(), QStringList());
}

TEST_F(KLBFromPython, FailuresReachScriptsAsExceptionsWithTheirTexts)
{
    run("from ostrel.KLB import KLBFile\n"
        "def error(f):\n"
        "    try:\n"
        "        f()\n"
        "    except Exception as e:\n"
        "        return type(e).__name__ + ': ' + str(e)\n"
        "    return 'no error'\n"
        "k = KLBFile(archive)\n");
    const struct
    {
        const char* call;
        const char* error;
    } cases[] = {
        {"KLBFile(missing)", "RuntimeError: Could not open zip file for reading."},
        {"k.readFile('nothing.csv')", "RuntimeError: Could not locate the specified file: nothing.csv"},
        {"k.patternID('Apatite')", "RuntimeError: Could not find pattern matching the specified name"},
        {"k.getImage('Nope')", "RuntimeError: A sample map of the specified name cannot be found."},
        {"k.imageByPath('Pictures/c.png')", "RuntimeError: Could not locate the specified file: Pictures/c.png"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(eval(QStringLiteral("error(lambda: %1)").arg(QLatin1String(c.call))).toString(), c.error) << c.call;
}

TEST_F(KLBFromPython, PicturesArriveAsPySide2Objects)
{
    run("from ostrel.KLB import KLBFile\n"
        "from PySide2 import QtCore, QtGui\n"
        "k = KLBFile(archive)\n"
        "img = k.getImage('Overview')\n"
        "narrow = k.getImage('Overview', 1)\n"
        "raw = k.imageByPath('Pictures/b.png')\n");
    EXPECT_EQ(eval("sorted(img.keys())").toStringList(),
              QStringList({"bottomLeft", "bottomRight", "boundingRect", "name", "pixmap", "topLeft", "topRight"}));
    EXPECT_TRUE(eval("isinstance(img['pixmap'], QtGui.QPixmap)").toBool());
    EXPECT_EQ(eval("(img['pixmap'].width(), img['pixmap'].height())").toList(), QVariantList({30, 20}));
    EXPECT_EQ(eval("(narrow['pixmap'].width(), narrow['pixmap'].height())").toList(), QVariantList({12, 8}));
    EXPECT_EQ(eval("img['name']").toString(), "Overview");
    for (const char* corner : {"topLeft", "topRight", "bottomLeft", "bottomRight"})
        EXPECT_TRUE(eval(QStringLiteral("isinstance(img['%1'], QtCore.QPointF)").arg(corner)).toBool()) << corner;
    EXPECT_EQ(eval("(img['topRight'].x(), img['topRight'].y())").toList(), QVariantList({5.0, 0.0}));
    EXPECT_TRUE(eval("isinstance(img['boundingRect'], QtCore.QRectF)").toBool());
    EXPECT_EQ(eval("img['boundingRect'] == QtCore.QRectF(0, 0, 10, 10)").toBool(), true);
    EXPECT_TRUE(eval("isinstance(raw, QtGui.QImage)").toBool());
    EXPECT_EQ(eval("(raw.width(), raw.height())").toList(), QVariantList({12, 8}));
}

} // namespace
