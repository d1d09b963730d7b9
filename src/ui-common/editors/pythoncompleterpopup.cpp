#include "editors/pythoncompleterpopup.h"

#include <QHideEvent>
#include <QShowEvent>

PythonCompleterPopup::PythonCompleterPopup(QWidget* parent)
    : QListView(parent)
{
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

PythonCompleterPopup::~PythonCompleterPopup() = default;

void PythonCompleterPopup::showEvent(QShowEvent* event)
{
    if (!event->spontaneous())
        emit aboutToShow();
    QListView::showEvent(event);
}

void PythonCompleterPopup::hideEvent(QHideEvent* event)
{
    if (!event->spontaneous())
        emit aboutToHide();
    QListView::hideEvent(event);
}
