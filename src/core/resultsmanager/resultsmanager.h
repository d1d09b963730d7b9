#pragma once

#include "ostrelcore_global.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"

#include <QList>
#include <QObject>
#include <QSharedPointer>

// The session's cache of results per selection and channel.
class OSTREL_CORE_EXPORT ResultsManager : public QObject
{
    Q_OBJECT
public:
    explicit ResultsManager(QObject* parent = nullptr);
    ~ResultsManager() override;

public slots:
    void update(QList<QSharedPointer<SelectionGroup>> groups, QList<QSharedPointer<TimeSeriesData>> channels);
    void update(QList<QSharedPointer<Selection>> selections, QList<QSharedPointer<TimeSeriesData>> channels);
    void pruneSelections(SelectionGroup::SelectionGroupTypes types);
    void pruneChannel(const QString& name);
};
