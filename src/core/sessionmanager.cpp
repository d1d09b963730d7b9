#include "sessionmanager.h"

#include "datamanager/datamanager.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"

SessionManager& Session()
{
    static SessionManager session;
    return session;
}

SessionManager::SessionManager()
{
    m_data = new DataManager(this);
    qRegisterMetaType<QSharedPointer<Selection>>("QSharedPointer<Selection>");
    qRegisterMetaType<QList<QSharedPointer<Selection>>>("QList<QSharedPointer<Selection>>");
    qRegisterMetaType<QSharedPointer<SelectionGroup>>("QSharedPointer<SelectionGroup>");
    qRegisterMetaType<QSharedPointer<TimeSeriesData>>("QSharedPointer<TimeSeriesData>");
    qRegisterMetaType<QList<QPointF>>("QList<QPointF>");
    m_uuid = QUuid::createUuid();
}

SessionManager::~SessionManager()
{
    delete m_data;
    m_data = nullptr;
}
