#pragma once

#include <QString>
#include <QWidget>

// The pages of a main window in side-bar order. Pages whose subsystem is not part of this build are
// plain stand-ins that say so; each is replaced here once its real widget exists.
enum class PageKind { Templates, Data, TimeSeries, DRS, QAQC, Results, Export, Messages };

QWidget* createPage(PageKind kind, QWidget* parent);
