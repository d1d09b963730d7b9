// The data browser's time-of-flight dialogs with the real Vitesse importer: the chooser lists the
// channels of a ".vit" archive, and "Import more channels" adds the ticked one to the loaded archive
// (no positions again, no new samples), giving the channel choice back afterwards.

#include "importerfixture.h"
#include "uitesthelpers.h"
#include "vitessefixture.h"

#include "widgets/databrowser/tofchannels.h"

#include <QListWidget>
#include <QProcess>

class VitesseDialogTest : public ImporterFixture
{
protected:
    void SetUp() override
    {
        ImporterFixture::SetUp();
        QSettings().remove(QStringLiteral("Vitesse"));
    }
    QTemporaryDir m_dir;
};

TEST_F(VitesseDialogTest, TheChooserListsTheChannelsAndImportMoreAddsThem)
{
    const QString columns = QStringLiteral("Cycle time [ms],x [um],y [um],238U [cps],56Fe [cps]");
    const QString member = m_dir.filePath(QStringLiteral("line1.csv"));
    ASSERT_TRUE(writeBytes(
        member,
        vitessefiles::lineFile(QStringLiteral("2024-03-01T10:00:00.000"), 1, QStringLiteral("Line 1"),
                               columns, {QStringLiteral("0,10,5,1,2"), QStringLiteral("100,20,5,3,4")})));
    const QString vit = m_dir.filePath(QStringLiteral("image.vit"));
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import sys, zipfile\nwith zipfile.ZipFile(sys.argv[1], 'w') as z:\n    "
                            "z.write(sys.argv[2], 'img/line1.csv')\n"),
             vit, member});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0);

    VitesseIO io;
    EXPECT_EQ(io.getOptions(vit), (QStringList{"x [um]", "y [um]", "U238", "Fe56"}));
    set("Vitesse/Channels", QStringList{QStringLiteral("U238")});
    ASSERT_FALSE(import(QStringLiteral("VitesseText"), vit).failed);
    const auto file = onlyFile();
    ASSERT_TRUE(file);
    TOFImportMoreDialog dialog(file);
    ASSERT_TRUE(dialog.hasImporter());
    EXPECT_EQ(dialog.kind(), QStringLiteral("Vitesse"));
    QStringList shown;
    for (int i = 0; i < dialog.listWidget()->count(); ++i)
        if (!dialog.listWidget()->item(i)->isHidden()) shown << dialog.listWidget()->item(i)->text();
    EXPECT_EQ(shown, QStringList{QStringLiteral("Fe56")});
    dialog.show();
    uitest::saveScreenshot(&dialog, QStringLiteral("vitesse_import_more"));
    for (int i = 0; i < dialog.listWidget()->count(); ++i)
        if (dialog.listWidget()->item(i)->text() == QLatin1String("Fe56"))
            dialog.listWidget()->item(i)->setCheckState(Qt::Checked);
    EXPECT_TRUE(dialog.doImport());
    EXPECT_EQ(onlyFile()->listOfIsotopes(), (QStringList{"x [um]", "y [um]", "U238", "Fe56"}));
    EXPECT_EQ(values(QStringLiteral("Fe56")).size(), 3u);
    EXPECT_EQ(data()->samplesMetaDataList().size(), 1);
    EXPECT_EQ(QSettings().value(QStringLiteral("Vitesse/Channels")).toStringList(),
              QStringList{QStringLiteral("U238")});
}
