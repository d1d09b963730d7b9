#pragma once

#include <QString>
#include <QWidget>

// The pages of a main window in side-bar order.
enum class PageKind { Templates, Data, TimeSeries, DRS, QAQC, Results, Export, Messages };

QWidget* createPage(PageKind kind, QWidget* parent);
