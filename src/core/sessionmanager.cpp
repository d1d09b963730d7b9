#include "sessionmanager.h"

#include "datamanager/datamanager.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "resultsmanager/resultsmanager.h"
#include "splinemanager/splinemanager.h"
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
    m_rms = new ReferenceMaterialManager(this);
    m_results = new ResultsManager();
    m_splines = new SplineManager();
    qRegisterMetaType<QSharedPointer<Selection>>("QSharedPointer<Selection>");
    qRegisterMetaType<QList<QSharedPointer<Selection>>>("QList<QSharedPointer<Selection>>");
    qRegisterMetaType<QSharedPointer<SelectionGroup>>("QSharedPointer<SelectionGroup>");
    qRegisterMetaType<QSharedPointer<TimeSeriesData>>("QSharedPointer<TimeSeriesData>");
    qRegisterMetaType<QList<QPointF>>("QList<QPointF>");
    m_uuid = QUuid::createUuid();
}

SessionManager::~SessionManager()
{
    delete m_results;
    delete m_rms;
    delete m_data;
    delete m_splines;
    m_results = nullptr;
    m_rms = nullptr;
    m_data = nullptr;
    m_splines = nullptr;
}
