#include "logmerge.h"

#include "commonui/frontdialogs.h"
#include "logmerger.h"

#include "uitools/uitoolframe.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QSettings>

Logmerge::Logmerge()
    : PluginInterface(uitool::toolMetaData(QStringLiteral("Laser Log Combiner"),
                                           QStringLiteral("Combines two or more laser log files into one.")))
{
}

QObject* Logmerge::create()
{
    return OstrelPlugin::newInstance<Logmerge>();
}

UIElements Logmerge::createUIElements()
{
    return uitool::menuActionElements(this, QStringLiteral("Tools"), tr("Laser Log Combiner"), [this]() { run(); });
}

void Logmerge::run()
{
    const QString start = QSettings().value(QStringLiteral("paths/lastlaserlogpath"), QDir::homePath()).toString();
    const QStringList inputs =
        frontdialogs::getOpenFileNames(nullptr, tr("Select log files to be opened"), start, QStringLiteral("*.csv"));
    if (inputs.isEmpty())
        return;
    const QString output = frontdialogs::getSaveFileName(nullptr, tr("Specify a save file"),
                                                        QDir(start).absolutePath() + QStringLiteral("/myCombinedFile.csv"));
    if (output.isEmpty())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const LogMerger::Report report = LogMerger::merge(inputs, output);
    QApplication::restoreOverrideCursor();
    qDebug() << Q_FUNC_INFO << "DONE";
    LogMerger::announce(report, output);
}
