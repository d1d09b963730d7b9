#pragma once

#include "ostrelcore_global.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"

#include <QList>
#include <QObject>
#include <QSharedPointer>

// The session's cache of splines through selection groups.
class OSTREL_CORE_EXPORT SplineManager : public QObject
{
    Q_OBJECT
public:
    explicit SplineManager(QObject* parent = nullptr);
    ~SplineManager() override;

public slots:
    void update(QList<QSharedPointer<SelectionGroup>> groups, QList<QSharedPointer<TimeSeriesData>> channels);
    void pruneChannel(const QString& name);
    void pruneGroup(const QString& name);
    void clear();
};
