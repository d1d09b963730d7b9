#include "qaqcsessionmaterial.h"

#include "datamanager/datamanager.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "referencematerialmanager/referencematerial.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "sessionmanager.h"

#include <QStringList>

#include <algorithm>

QString qaqcSessionMaterial(const QString& requiredValue)
{
    DataManager* data = Session().data();
    QStringList materials;
    for (ReferenceMaterial* rm : Session().RMs()->referenceMaterials())
        if (requiredValue.isEmpty() || rm->hasResult(requiredValue)) materials << rm->name();
    QStringList calibrants;
    for (const QSharedPointer<TimeSeriesData>& channel : data->timeSeriesList(TimeSeriesData::tsInput)) {
        const QString rm = channel->property("External standard").toString();
        if (!rm.isEmpty() && !calibrants.contains(rm)) calibrants << rm;
    }
    QStringList rmGroups;
    QStringList otherGroups;
    for (const QSharedPointer<SelectionGroup>& group : data->selectionGroups()) {
        if (!materials.contains(group->name())) continue;
        (group->type() == SelectionGroup::sgReferenceMaterial ? rmGroups : otherGroups) << group->name();
    }
    std::sort(rmGroups.begin(), rmGroups.end());
    std::sort(otherGroups.begin(), otherGroups.end());
    for (const QStringList* list : {&rmGroups, &otherGroups})
        for (const QString& name : *list)
            if (!calibrants.contains(name)) return name;
    if (!rmGroups.isEmpty()) return rmGroups.first();
    return otherGroups.value(0);
}
