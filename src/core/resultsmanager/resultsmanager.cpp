#include "resultsmanager/resultsmanager.h"

// The cache itself arrives with the results engine; until then there is nothing to update or prune.

ResultsManager::ResultsManager(QObject* parent) : QObject(parent)
{
}

ResultsManager::~ResultsManager() = default;

void ResultsManager::update(QList<QSharedPointer<SelectionGroup>>, QList<QSharedPointer<TimeSeriesData>>)
{
}

void ResultsManager::update(QList<QSharedPointer<Selection>>, QList<QSharedPointer<TimeSeriesData>>)
{
}

void ResultsManager::pruneSelections(SelectionGroup::SelectionGroupTypes)
{
}

void ResultsManager::pruneChannel(const QString&)
{
}
