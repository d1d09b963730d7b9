#include "flexreader.h"

#include "generalimportwidget.h"

#include "uitools/uitoolframe.h"

Flexreader::Flexreader()
    : PluginInterface(
          uitool::toolMetaData(QStringLiteral("General Importer"),
                               QStringLiteral("Imports data from delimited text files and Excel files.")))
{
}

QObject* Flexreader::create()
{
    return OstrelPlugin::newInstance<Flexreader>();
}

UIElements Flexreader::createUIElements()
{
    return uitool::menuActionElements(this, QStringLiteral("Tools"), tr("General Importer"), []() {
        auto* window = new GeneralImportWidget();
        // The wizard closes with the last main window instead of keeping the program alive.
        window->setAttribute(Qt::WA_QuitOnClose, false);
        uitool::showToolWindow(window);
    });
}
