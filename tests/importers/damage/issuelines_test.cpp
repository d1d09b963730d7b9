// The damaged lines users sent, each in its reader's fixture: every one is refused naming its line (or,
// where the reader's layout stops reading there, read with a warning that names the first line left
// and how many), and none is read as if nothing were wrong.

#include "importerfixture.h"

namespace {

struct DamagedLine
{
    const char* what;
    const char* plugin;
    const char* file; // below tests/data/importers
    QByteArray before;
    QByteArray after;
    QStringList parts;   // every part appears in the one refusal (or the warning of a read)
    bool refused = true; // false: read, with the warning
    const char* setting = nullptr; // "key=value" a layout needs
};

class IssueLinesTest : public ImporterFixture
{
};

} // namespace

TEST_F(IssueLinesTest, EveryDamagedLineIsRefusedOrReadWithAWarningNamingIt)
{
    const DamagedLine cases[] = {
        // The first block's date key without its slash, without any quote: the sample would be lost.
        {"report date key typo", "PerkinElmerImporter", "perkinelmer/report/labelled.REP",
         "Sample Date/Time:,Friday, March 05, 2021 14:02:33", "Sample Date Time:,Friday, March 05, 2021 14:02:33",
         {"line 4", "Sample Date Time:,Friday, March 05, 2021 14:02:33"}},
        {"report date key with a quote", "PerkinElmerImporter", "perkinelmer/report/labelled.REP",
         "Sample Date/Time:,Friday, March 05, 2021 14:02:33", "Sample D\"ate/Time:,Friday, March 05, 2021 14:02:33",
         {"line 4"}},
        // The same in the second block: its counts would go to the first.
        {"report date key typo in block 2", "PerkinElmerImporter", "perkinelmer/report/labelled.REP",
         "Sample Date/Time:,Friday, March 05, 2021 14:05:10.5", "Sample Date Time:,Friday, March 05, 2021 14:05:10.5",
         {"line 31"}},
        // The unlabelled report's data-set marker with a quote inside: no block starts there.
        {"unlabelled marker with a quote", "PerkinElmerImporter", "perkinelmer/report/unlabelled.REP",
         "Replicates,3\r\nC:\\ICPMS\\DataSet\\run\\\r\nZircon A", "Replicates,3\r\nC:\\ICPMS\\D\"ataSet\\run\\\r\nZircon A",
         {"line 5", "C:\\ICPMS\\D\"ataSet\\run\\"}},
        // Text after the analyte's closing quote: looked for in the line as written, never read as Pbx.
        {"analyte with text after its quote", "PerkinElmerImporter", "perkinelmer/report/labelled.REP",
         "Dwell Time\r\nPb,208,50", "Dwell Time\r\n\"Pb\"x,208,50", {"line 8", "\"Pb\"x,208,50"}},
        // The Vitesse column header whose quote closes nowhere would make one channel of four.
        {"Vitesse header quote", "VitesseText", "vitesse/line1.csv", "Cycle time [ms],x [um]",
         "Cycle time [ms],\"x [um]", {"line 13", "holds a quote that does not enclose a field"}},
        // Sample names and labels with stray quotes.
        {"Agilent path line", "AgilentImporter", "agilent/english/001SMPL.csv", "D:\\Data\\Batch.b\\001SMPL.d\r\n",
         "\"D:\\Data\\Batch.b\\001SMPL.d\"x\r\n", {"line 1"}, true, "agilentDateFormat=MM dd yyyy hh mm ss"},
        {"Nu description", "NuPlasma2Importer", "nuplasma2/third_equal_mass.csv", "Description,Triple",
         "Description,\"Triple", {"line 6"}},
        {"X Series run line", "XSeriesImporter", "xseries/threeruns.csv", ",Blank    12/05/2021",
         ",\"Blank    12/05/2021", {"line 2"}, true, "xSeriesDateFormat=dd MM yyyy hh mm ss AP"},
        {"Shimadzu name", "ShimadzuImporter", "shimadzu/acq01.csv", "Name=Zircon B;Number=3;",
         "Name=Zircon B;\"Number=3;", {"line 3"}},
        {"Attom analysis file name", "AttomImporter", "attom/run1.csv", "Analysis Filename: \"",
         "\"Analysis Filename: \"", {"line 2"}},
        // The first block mark of an Analytik Jena file damaged, the reader named: the block would be lost.
        {"Analytik Jena mark with a quote", "AnalytikJenaImporter", "analytikjena/twoblocks.prn",
         "Processed Time/Date;Sample;Info\r\n\"Sample A\"", "Processed\" Time/Date;Sample;Info\r\n\"Sample A\"",
         {"line 1"}},
        {"Analytik Jena mark without its slash", "AnalytikJenaImporter", "analytikjena/twoblocks.prn",
         "Processed Time/Date;Sample;Info\r\n\"Sample A\"", "Processed Time Date;Sample;Info\r\n\"Sample A\"",
         {"line 1"}},
        // Nu rows after a blank line are not read (the layout stops there): said, naming the first and
        // how many.
        {"Nu rows after a blank line", "NuPlasma2Importer", "nuplasma2/newer_layout.csv",
         "3,1.5,0.03,1.30,0.97,2.50\n", "\n3,1.5,0.03,1.30,0.97,2.50\n",
         {"line 12 and 2 lines in all after it are shaped like data rows and were not read"}, false},
    };
    for (const DamagedLine& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        if (c.setting) {
            const QStringList kv = QString::fromLatin1(c.setting).split(QLatin1Char('='));
            set(kv.at(0).toLatin1().constData(), kv.at(1));
        }
        QTemporaryDir dir;
        const QString path = dir.filePath(QFileInfo(QLatin1String(c.file)).fileName());
        ASSERT_TRUE(writeBytes(path, replaced(QLatin1String(c.file), c.before, c.after)));
        const ImportRun run = import(QLatin1String(c.plugin), path);
        EXPECT_EQ(run.finished, 1);
        EXPECT_EQ(run.failed, c.refused);
        const QStringList problems = run.problems();
        ASSERT_EQ(problems.size(), 1) << problems.join('\n').toStdString();
        for (const QString& part : c.parts)
            EXPECT_TRUE(problems.first().contains(part)) << problems.first().toStdString() << "\n  lacks: "
                                                         << part.toStdString();
        if (c.refused)
            expectNothingRegistered();
    }
}
