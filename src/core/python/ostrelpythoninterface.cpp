/*
 * Passes the session's signals on to scripts, maps the type flags they use to those of the core
 * records, and answers lookups of reference materials and elements. The constructor first hooks
 * wireRelays to the session reset and then calls it once itself, since that signal tells only of
 * later sessions. Lookups ask the session or a fresh periodic table at each call and return
 * values, so a caller holds nothing the session owns.
 */
#include "python/ostrelpythoninterface.h"

#include "datamanager/datamanager.h"
#include "elements/periodictabledb.h"
#include "log/log.h"
#include "python/ostrelpygil.h"
#include "python/pythonheaders.h"
#include "python/pythonlogging.h"
#include "referencematerialmanager/referencematerial.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "results/result.h"
#include "sessionmanager.h"

#include <stdexcept>

// 1 | 2 | 4 = 7, the same bits actualTimeSeriesTypes lets through; a type added to the enum needs
// a wider mask there too.
const OstrelPythonInterface::TimeSeriesDataTypes OstrelPythonInterface::allTimeSeriesTypes =
    OstrelPythonInterface::Input | OstrelPythonInterface::Intermediate | OstrelPythonInterface::Output;
const OstrelPythonInterface::SelectionGroupTypes OstrelPythonInterface::allSelectionGroupTypes =
    OstrelPythonInterface::Baseline | OstrelPythonInterface::ReferenceMaterial | OstrelPythonInterface::Sample;

OstrelPythonInterface::OstrelPythonInterface()
    : QObject(nullptr)
{
    // Relays follow the data manager of each new session.
    connect(&Session(), &SessionManager::endSessionReset, this, &OstrelPythonInterface::wireRelays);
    wireRelays();

    // Date-times cross through Python's datetime interface; without it they cannot.
    OstrelPyGil gil;
    if (!PyDateTimeAPI) {
        PyDateTime_IMPORT;
        // A failed import leaves a Python exception pending, which would surface in a later,
        // unrelated call unless cleared. Construction goes on; the failure is only logged.
        if (!PyDateTimeAPI) {
            PyErr_Clear();
            const QString text = QStringLiteral("There was a problem with your python site-packages.");
            OvLog().error(text, QDateTime::currentDateTime());
            qDebug().noquote() << text;
        }
    }
}

OstrelPythonInterface::~OstrelPythonInterface() = default;

// Nothing is disconnected here: Qt drops a data manager's connections when it is destroyed. A
// second call for the same manager would relay each signal twice. Without a manager, nothing is
// connected until the next reset.
void OstrelPythonInterface::wireRelays()
{
    DataManager* dm = Session().data();
    if (!dm)
        return;
    connect(dm, &DataManager::activeSelectionChanged, this, &OstrelPythonInterface::activeSelectionChanged);
    connect(dm, &DataManager::activeSelectionGroupChanged, this, &OstrelPythonInterface::activeSelectionGroupChanged);
    // The selection itself is dropped, so listeners learn that one changed but not which. Having
    // this as context ends the connection together with the object the lambda captures.
    connect(dm, &DataManager::selectionChanged, this, [this](QSharedPointer<Selection>) { emit selectionChanged(); });
    connect(dm, &DataManager::dataChanged, this, &OstrelPythonInterface::dataChanged);
    connect(dm, &DataManager::drsFinishedSuccessfully, this, &OstrelPythonInterface::drsFinished);
    connect(dm, &DataManager::selectionGroupsChanged, this, &OstrelPythonInterface::selectionGroupsChanged);
    connect(dm, &DataManager::channelCreated, this, &OstrelPythonInterface::channelCreated);
    connect(dm, &DataManager::channelChanged, this, &OstrelPythonInterface::channelChanged);
    connect(dm, &DataManager::channelDeleted, this, &OstrelPythonInterface::channelDeleted);
    // The data manager's laser logs change too; scripts hear of it through logsChanged.
    connect(dm, &DataManager::logsChanged, this, &OstrelPythonInterface::logsChanged);
}

TimeSeriesData::TimeSeriesType OstrelPythonInterface::actualTimeSeriesType(TimeSeriesDataType type)
{
    switch (type) {
    case Input:
        return TimeSeriesData::tsInput;
    case Intermediate:
        return TimeSeriesData::tsIntermediate;
    case Output:
        return TimeSeriesData::tsOutput;
    }
    // Reached by 0 and by combinations: Input | Output is 5, which matches no case, and a single
    // type is wanted.
    throw std::runtime_error(
        QStringLiteral("Invalid channel type %1: use data.Input, data.Intermediate or data.Output.")
            .arg(int(type))
            .toStdString());
}

TimeSeriesData::TimeSeriesTypes OstrelPythonInterface::actualTimeSeriesTypes(TimeSeriesDataTypes types)
{
    // Bits above the three known ones are cut off: 13 (8 + 4 + 1) becomes 5, Input and Output. The
    // rest pass unchanged, which is right only while both enums number their types alike.
    return TimeSeriesData::TimeSeriesTypes(int(types) & 7);
}

SelectionGroup::SelectionGroupType OstrelPythonInterface::actualSelectionGroupType(SelectionGroupType type)
{
    // Everything but 1 and 2 counts as a sample, including 0 and a combination such as 3; unlike
    // actualTimeSeriesType, this does not throw.
    switch (int(type)) {
    case 1:
        return SelectionGroup::sgBaseline;
    case 2:
        return SelectionGroup::sgReferenceMaterial;
    default:
        return SelectionGroup::sgSample;
    }
}

SelectionGroup::SelectionGroupTypes OstrelPythonInterface::actualSelectionGroupTypes(SelectionGroupTypes types)
{
    return SelectionGroup::SelectionGroupTypes(int(types) & 7);
}

QString OstrelPythonInterface::pythonTypeString(PyObject* obj) const
{
    if (!obj)
        return QString();
    PyTypeObject* type = Py_TYPE(obj);
    const char* doc = type->tp_doc ? type->tp_doc : "";
    qCDebug(lcPython).noquote() << "doc string" << doc;
    qCDebug(lcPython).noquote() << "type string" << type->tp_name;
    return QString::fromUtf8(type->tp_name);
}

QStringList OstrelPythonInterface::referenceMaterialNames() const
{
    return Session().RMs()->referenceMaterialNames();
}

QVariantMap OstrelPythonInterface::referenceMaterialData(const QString& name) const
{
    ::ReferenceMaterial* material = Session().RMs()->referenceMaterial(name);
    QVariantMap values;
    // Null entries are passed over; of two results with the same name, the later replaces the
    // earlier.
    for (const Result* r : *material->results())
        if (r)
            values.insert(r->name(), QVariant::fromValue(*r));
    return values;
}

QVariantMap OstrelPythonInterface::elements() const
{
    // Copied out because the PeriodicTable is a temporary, gone at the end of this statement.
    const QMap<QString, Element> table = PeriodicTable().elements;
    QVariantMap result;
    for (auto it = table.constBegin(); it != table.constEnd(); ++it) {
        QVariantMap element = it.value().toMap();
        QVariantList isotopes;
        for (const Isotope& i : it.value().isotopes)
            isotopes << QVariantMap{{QStringLiteral("mass"), i.mass},
                                    {QStringLiteral("massNumber"), i.massNumber},
                                    {QStringLiteral("abundance"), i.abundance}};
        element.insert(QStringLiteral("isotopes"), isotopes);
        QVariantList energies;
        for (double e : it.value().ionizationEnergies)
            energies << e;
        element.insert(QStringLiteral("ionizationEnergies"), energies);
        result.insert(it.key(), element);
    }
    return result;
}

double OstrelPythonInterface::oxideToElementFactor(const QString& formula) const
{
    return PeriodicTable().oxideFactor(formula);
}
