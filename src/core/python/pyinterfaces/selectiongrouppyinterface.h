#pragma once

#include "ostrelcore_global.h"
#include "python/ostrelpythoninterface.h"
#include "records/selectiongroup.h"

#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QVariant>

class SelectionPyInterface;
class TimeSeriesDataPyInterface;

// What scripts hold of a selection group; keeps a share of it.
class OSTREL_CORE_EXPORT SelectionGroupPyInterface : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(int count READ count)
    Q_PROPERTY(OstrelPythonInterface::SelectionGroupType type READ type WRITE setType NOTIFY changed)
    Q_PROPERTY(QString splineType READ splineType WRITE setSplineType NOTIFY changed)

public:
    explicit SelectionGroupPyInterface(QSharedPointer<SelectionGroup> group);

    QSharedPointer<SelectionGroup> _d() const { return m_d; }
    operator QSharedPointer<SelectionGroup>() const { return m_d; }

    QString name() const;
    void setName(const QString& name);
    int count() const;
    OstrelPythonInterface::SelectionGroupType type() const;
    void setType(int type);
    QString splineType() const;
    // Throws "Invalid spline type." for a text that is no key of the interpolator types.
    void setSplineType(const QString& type);

public slots:
    QVariant property(const char* name) const;
    void setProperty(const char* name, const QVariant& value);
    void setPropertyOnSelections(const QString& name, const QVariant& value);
    void setPropertiesOnSelections(const QString& name, const QVariantList& list);
    // New wrappers; the caller owns them.
    SelectionPyInterface* selection(int index) const;
    QList<SelectionPyInterface*> selections() const;
    void removeSelection(SelectionPyInterface* s);
    void removeSelections(const QList<SelectionPyInterface*>& list);
    int indexOf(SelectionPyInterface* sel) const;
    // Statistics of the channel over the group's selections, by the key texts of the results
    // manager's outlier rejection, average and uncertainty types; an unknown text fails with the list
    // of the accepted ones.
    QVariantMap stats(TimeSeriesDataPyInterface* tsd, const QString& outlierMethodString = QStringLiteral("None"),
                      const QString& avgTypeString = QStringLiteral("Mean"),
                      const QString& uncertTypeString = QStringLiteral("TwoSDabsolute")) const;

signals:
    void changed();

private:
    QSharedPointer<SelectionGroup> m_d;
};
