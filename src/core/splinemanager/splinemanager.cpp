#include "splinemanager/splinemanager.h"

// The spline cache arrives with the reduction engine; until then there is nothing to refresh or prune.

SplineManager::SplineManager(QObject* parent) : QObject(parent)
{
}

SplineManager::~SplineManager() = default;

void SplineManager::update(QList<QSharedPointer<SelectionGroup>>, QList<QSharedPointer<TimeSeriesData>>)
{
}

void SplineManager::pruneChannel(const QString&)
{
}

void SplineManager::pruneGroup(const QString&)
{
}

void SplineManager::clear()
{
}
