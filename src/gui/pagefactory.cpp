#include "pagefactory.h"

#include "widgets/databrowser/databrowser.h"
#include "timeseries/timeserieswidget.h"
#include "page/templatewidget.h"
#include "widgets/drswidget.h"
#include "widgets/resultswidget.h"
#include "widgets/export/exportwidget.h"
#include "widgets/qaqc/qaqcwidget.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

QString pageTitle(PageKind kind)
{
    switch (kind) {
    case PageKind::Templates: return QObject::tr("Processing templates");
    case PageKind::Data: return QObject::tr("Data");
    case PageKind::TimeSeries: return QObject::tr("Time series");
    case PageKind::DRS: return QObject::tr("Data reduction schemes");
    case PageKind::QAQC: return QObject::tr("QA/QC");
    case PageKind::Results: return QObject::tr("Results");
    case PageKind::Export: return QObject::tr("Export");
    case PageKind::Messages: return QObject::tr("Messages");
    }
    return QString();
}

} // namespace

QWidget* createPage(PageKind kind, QWidget* parent)
{
    if (kind == PageKind::DRS) return new DRSWidget(parent);
    if (kind == PageKind::Results) return new ResultsWidget(parent);
    if (kind == PageKind::Export) return new ExportWidget(parent);
    if (kind == PageKind::QAQC) return new QAQCWidget(parent);
    if (kind == PageKind::Data) return new DataBrowser(parent);
    if (kind == PageKind::TimeSeries) return new TimeSeriesWidget(parent);
    if (kind == PageKind::Templates) return new TemplateWidget(parent);
    auto* page = new QWidget(parent);
    page->setObjectName(QStringLiteral("placeholderPage"));
    auto* layout = new QVBoxLayout(page);
    auto* label = new QLabel(QStringLiteral("<h2>%1</h2><p>%2</p>")
                                 .arg(pageTitle(kind), QObject::tr("This page is not part of this build yet.")),
                             page);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    return page;
}
