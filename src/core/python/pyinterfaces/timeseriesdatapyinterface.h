#pragma once

#include "ostrelcore_global.h"
#include "python/ostrelpythoninterface.h"
#include "records/timeseriesdata.h"

#include <QObject>
#include <QRectF>
#include <QSharedPointer>
#include <QVariant>

struct _object;
typedef _object PyObject;

class SelectionPyInterface;

// What scripts hold of a channel: every operation forwards to the channel, whose share it keeps, so
// the channel lives as long as the wrapper, also after the session let it go.
class OSTREL_CORE_EXPORT TimeSeriesDataPyInterface : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY propertyChanged)

public:
    explicit TimeSeriesDataPyInterface(QSharedPointer<TimeSeriesData> channel);

    QSharedPointer<TimeSeriesData> _d() const { return m_d; }
    operator QSharedPointer<TimeSeriesData>() const { return m_d; }

    QString name() const;
    void setName(const QString& name);

    // Numpy arrays over the channel's vectors (views that keep them alive, read-only to scripts; null
    // with a Python error set). Need the interpreter lock.
    PyObject* data() const;
    PyObject* time() const;
    // Copies the object's numbers into a new vector for the channel; throws on what cannot be converted
    // or holds another count than the channel's time points, leaving the channel as it was.
    void setData(PyObject* obj);
    void setTime(PyObject* obj);
    // Copies of the values and times inside the selection.
    PyObject* dataForSelection(SelectionPyInterface* s) const;
    PyObject* timeForSelection(SelectionPyInterface* s) const;

    Q_INVOKABLE QRectF bounds() const;
    Q_INVOKABLE uint hash() const;

    OstrelPythonInterface::TimeSeriesDataType type() const;
    QString typeAsString() const;

public slots:
    QVariantMap properties() const;
    QVariant property(const char* name) const;
    void setProperty(const char* name, const QVariant& value);
    void setProperties(const QVariantMap& p);
    QVariantList selectionIndices(SelectionPyInterface* s) const;

signals:
    void dataChanged();
    void timeChanged();
    void propertyChanged();

private:
    QSharedPointer<TimeSeriesData> m_d;
};
