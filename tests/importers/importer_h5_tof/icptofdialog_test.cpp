// The data browser's time-of-flight dialogs with the real icpTOF importer on an h5py file: the channel
// chooser lists the file's channels, and "Import more channels" imports the ticked ones into the loaded
// file, giving the channel choice back afterwards.

#include "importerfixture.h"
#include "uitesthelpers.h"

#include "widgets/databrowser/tofchannels.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QProcess>

class ICPTOFDialogTest : public ImporterFixture
{
protected:
    void SetUp() override
    {
        ImporterFixture::SetUp();
        QSettings().remove(QStringLiteral("icpTOF"));
    }

    QString make(const QString& name)
    {
        const QString path = m_dir.filePath(name);
        const QJsonObject description{{"path", path}, {"optimized", 1}};
        const QString described = path + QStringLiteral(".json");
        EXPECT_TRUE(writeBytes(described, QJsonDocument(description).toJson()));
        QProcess p;
        p.start(QStringLiteral("/usr/bin/python3"),
                {ostreltest::sourceDir() + QStringLiteral("/tests/importers/importer_h5_tof/write_icptof.py"),
                 described});
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return path;
    }

    QTemporaryDir m_dir;
};

TEST_F(ICPTOFDialogTest, TheChooserListsTheChannelsAndImportMoreAddsThem)
{
    const QString path = make(QStringLiteral("run.h5"));
    ICPTOFIO io;
    EXPECT_EQ(io.getOptions(path), (QStringList{"Fe56", "Cu63", "Pb208"}));

    // Load one channel, then offer the others through the dialog.
    set("icpTOF/Channels", QStringList{QStringLiteral("Fe56")});
    ASSERT_FALSE(import(QStringLiteral("ICPTOFImporter"), path).failed);
    set("icpTOF/Channels", QStringList{QStringLiteral("Fe56")});
    const auto file = onlyFile();
    ASSERT_TRUE(file);
    TOFImportMoreDialog dialog(file);
    ASSERT_TRUE(dialog.hasImporter());
    EXPECT_EQ(dialog.kind(), QStringLiteral("icpTOF"));
    QStringList shown;
    for (int i = 0; i < dialog.listWidget()->count(); ++i)
        if (!dialog.listWidget()->item(i)->isHidden()) shown << dialog.listWidget()->item(i)->text();
    EXPECT_EQ(shown, (QStringList{"Cu63", "Pb208"}));
    dialog.show();
    uitest::saveScreenshot(&dialog, QStringLiteral("icptof_import_more"));
    for (int i = 0; i < dialog.listWidget()->count(); ++i)
        if (dialog.listWidget()->item(i)->text() == QLatin1String("Pb208"))
            dialog.listWidget()->item(i)->setCheckState(Qt::Checked);
    EXPECT_TRUE(dialog.doImport());
    QStringList names = inputNames();
    names.sort();
    EXPECT_EQ(names, (QStringList{"Fe56", "Pb208"}));
    EXPECT_EQ(onlyFile()->listOfIsotopes(), (QStringList{"Fe56", "Pb208"}));
    EXPECT_EQ(values(QStringLiteral("Pb208")).size(), values(QStringLiteral("Fe56")).size());
    // The choice of later imports is what it was before the dialog.
    EXPECT_EQ(QSettings().value(QStringLiteral("icpTOF/Channels")).toStringList(),
              QStringList{QStringLiteral("Fe56")});
}
