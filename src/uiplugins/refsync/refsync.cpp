#include "refsync.h"

#include "commonui/frontdialogs.h"
#include "refsyncrun.h"

#include "referencematerialmanager/referencematerialmanager.h"
#include "uitools/uitoolframe.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>

Refsync::Refsync()
    : PluginInterface(uitool::toolMetaData(QStringLiteral("ostrel 3 reference material importer"),
                                           QStringLiteral("Loads an ostrel 3 reference material and saves it in the ostrel 4 format")))
{
}

QObject* Refsync::create()
{
    return OstrelPlugin::newInstance<Refsync>();
}

UIElements Refsync::createUIElements()
{
    return uitool::menuActionElements(this, QStringLiteral("Tools"), tr("Import ostrel 3 RM File"), [this]() { run(); });
}

void Refsync::run()
{
    const QString start = QSettings().value(QStringLiteral("paths/lastostrel3rmpath"), QDir::homePath()).toString();
    const QStringList sources =
        frontdialogs::getOpenFileNames(nullptr, tr("Select reference materials to import"), start, QStringLiteral("*.txt"));
    if (sources.isEmpty())
        return;
    // The next run starts where these files were.
    QSettings().setValue(QStringLiteral("paths/lastostrel3rmpath"), QFileInfo(sources.first()).absolutePath());
    const RefsyncRun::Summary summary = RefsyncRun::convert(sources, ReferenceMaterialManager::referenceMaterialFolder());
    const bool clean = summary.folderError.isEmpty() && summary.failed.isEmpty() && summary.empty.isEmpty();
    if (clean)
        frontdialogs::information(nullptr, tr("Import ostrel 3 RM File"), summary.text());
    else
        frontdialogs::warning(nullptr, tr("Import ostrel 3 RM File"), summary.text());
}
