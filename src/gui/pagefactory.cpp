#include "pagefactory.h"

#include "page/templatewidget.h"
#include "timeseries/timeserieswidget.h"
#include "widgets/databrowser/databrowser.h"
#include "widgets/drswidget.h"
#include "widgets/export/exportwidget.h"
#include "widgets/logwidget.h"
#include "widgets/qaqc/qaqcwidget.h"
#include "widgets/resultswidget.h"

QWidget* createPage(PageKind kind, QWidget* parent)
{
    switch (kind) {
    case PageKind::Templates: return new TemplateWidget(parent);
    case PageKind::Data: return new DataBrowser(parent);
    case PageKind::TimeSeries: return new TimeSeriesWidget(parent);
    case PageKind::DRS: return new DRSWidget(parent);
    case PageKind::QAQC: return new QAQCWidget(parent);
    case PageKind::Results: return new ResultsWidget(parent);
    case PageKind::Export: return new ExportWidget(parent);
    case PageKind::Messages: return new LogWidget(parent);
    }
    return new QWidget(parent);
}
