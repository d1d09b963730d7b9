#include "widgets/resultswidget.h"

ResultsWidget::ResultsWidget(QWidget* parent) : QWidget(parent)
{
    qRegisterMetaType<ResultsWidget::FilterType>("ResultsWidget::FilterType");
}
