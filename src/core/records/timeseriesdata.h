#pragma once

#include "ostrelcore_global.h"
#include "ostreltypes.h"

#include <QFlags>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QRectF>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <mutex>

class DataManager;
class Selection;
class SelectionGroup;
class TimeSeriesSegment;
class TimeSeriesStats;

// One time series of a session: a name, a kind, a time vector and a value vector of equal length,
// free-form properties, named auxiliary arrays and cached extents. The vectors are shared, not copied.
class OSTREL_CORE_EXPORT TimeSeriesData : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString machine READ machineName WRITE setMachineName NOTIFY machineNameChanged)
    Q_PROPERTY(int points READ length)
    Q_PROPERTY(TimeSeriesType type READ type WRITE setType)
    Q_PROPERTY(QString units READ units WRITE setUnits)
    Q_PROPERTY(double dwellTime READ dwellTimeInMSecs WRITE setDwellTimeInMSecs NOTIFY dwellTimeChanged)

public:
    enum StatsMethod {
        smMeanNoOutlierRejection = 0,
        smMean2SDOutlierRejection = 1,
        smMean3SDOutlierRejection = 2,
        smMedianMADNoOutlierRejection = 3,
        smMedianMAD2SDOutlierRejection = 4,
        smMedianMAD3SDOutlierRejection = 5,
        smGeoMeanNoOutlierRejection = 6,
        smGeoMean2SDOutlierRejection = 7,
        smGeoMean3SDOutlierRejection = 8,
        Default = 9
    };
    Q_ENUM(StatsMethod)

    enum TimeSeriesType {
        tsInput = 1,
        tsIntermediate = 2,
        tsOutput = 4,
        tsSpline = 8,
        tsTemp = 16
    };
    Q_ENUM(TimeSeriesType)
    Q_DECLARE_FLAGS(TimeSeriesTypes, TimeSeriesType)

    static const TimeSeriesTypes AllTimeSeriesTypes;

    TimeSeriesData(const QString& name, TimeSeriesType type, QSharedPointer<OstrelArray> time,
                   QSharedPointer<OstrelArray> data);
    // The least and the greatest element of a vector, NaN skipped (and the infinities too with
    // finiteOnly), both NaN when nothing is left: the bounds a channel keeps of its time (finiteOnly
    // false) and of its data (finiteOnly true).
    struct Extent {
        double min;
        double max;
    };
    static Extent extentOf(const OstrelArray& v, bool finiteOnly);
    // The same channel, with the bounds of its vectors found beforehand by extentOf: the channels of
    // one file share one time vector, which is then scanned once instead of once per channel.
    TimeSeriesData(const QString& name, TimeSeriesType type, QSharedPointer<OstrelArray> time,
                   QSharedPointer<OstrelArray> data, Extent timeExtent, Extent dataExtent);
    explicit TimeSeriesData(const QJsonObject& json);
    ~TimeSeriesData() override;

    QString name() const;
    TimeSeriesType type() const;
    QSharedPointer<OstrelArray> time() const;
    QSharedPointer<OstrelArray> data() const;
    double time(size_t i) const;
    double data(size_t i) const;
    double timeMin() const;
    double timeMax() const;
    double dataMin() const;
    double dataMax() const;
    QRectF bounds() const;
    QString units() const;
    QString machineName() const;
    double dwellTimeInMSecs() const;
    QMap<QString, QVariant> properties() const;
    bool hasProperty(const QString& name) const;
    bool hasArrayProperty(const QString& name) const;
    // A copy of the named array; an empty array is stored under a new name first.
    OstrelArray arrayProperty(const QString& name);
    QStringList arrayPropertyNames() const;
    void setArrayProperty(const QString& name, const OstrelArray& values);

    int length() const;
    uint hash(uint seed = 0) const;

    void setName(const QString& name);
    void setUnits(const QString& units);
    void setMachineName(const QString& machineName);
    void setDwellTimeInMSecs(double dwellTime);
    void setType(TimeSeriesType type);
    void setData(const OstrelArray& data);
    void setData(QSharedPointer<OstrelArray> data);
    void setTime(const OstrelArray& time);
    void setTime(QSharedPointer<OstrelArray> time);
    void insertData(size_t row, const OstrelArray& values, bool emitSignal = true);
    void insertTime(size_t row, const OstrelArray& values, bool emitSignal = true);

    size_t startIndex(QSharedPointer<Selection> s) const;
    size_t endIndex(QSharedPointer<Selection> s) const;
    size_t midIndex(QSharedPointer<Selection> s) const;

    QSharedPointer<OstrelArray> extractData(QSharedPointer<Selection> s) const;
    QSharedPointer<OstrelArray> extractTime(QSharedPointer<Selection> s) const;

    // Statistics over selections (records/timeseriesstatistics.cpp).
    TimeSeriesSegment segment(QSharedPointer<Selection> s) const;
    TimeSeriesStats stats(const TimeSeriesSegment& segment) const;
    TimeSeriesStats stats(const arma::Col<unsigned long long>& indices, StatsMethod method) const;
    TimeSeriesStats stats(QSharedPointer<Selection> s, StatsMethod method = Default) const;
    double mean(QSharedPointer<Selection> s) const;
    double raw_mean(QSharedPointer<Selection> s) const;
    int numberOfPoints(QSharedPointer<Selection> s) const;

    // Summaries of the raw values inside one selection (no outlier rejection; non-finite values take
    // part unless said otherwise). They never throw: a selection outside the channel gives NaN.
    double median(QSharedPointer<Selection> s) const;
    // Sample standard deviation (divisor n - 1); NaN for fewer than two points.
    double sd(QSharedPointer<Selection> s) const;
    double se(QSharedPointer<Selection> s) const;
    double twosd(QSharedPointer<Selection> s) const { return 2.0 * sd(s); }
    double twose(QSharedPointer<Selection> s) const { return 2.0 * se(s); }
    // NaN values are passed over; a null selection gives the extreme of the whole channel.
    double min(QSharedPointer<Selection> s) const;
    double max(QSharedPointer<Selection> s) const;
    // A null selection gives the sum of the whole channel.
    double sum(QSharedPointer<Selection> s) const;

    // Summaries of a group through the quick mean of each of its selections, in the group's order.
    OstrelArray means(QSharedPointer<SelectionGroup> g) const;
    // Median, smallest and largest of the means, NaN means passed over; an empty group throws.
    double median(QSharedPointer<SelectionGroup> g) const;
    double min(QSharedPointer<SelectionGroup> g) const;
    double max(QSharedPointer<SelectionGroup> g) const;
    // Sample standard deviation of the means; 0 for fewer than two selections.
    double sd(QSharedPointer<SelectionGroup> g) const;
    // Mean and sample standard deviation of the means; NaN for an empty group.
    double groupMean_raw(QSharedPointer<SelectionGroup> g) const;
    double groupUncertainty(QSharedPointer<SelectionGroup> g) const;
    // Not provided: always 0.
    double groupMSWD(QSharedPointer<SelectionGroup> g) const;
    double groupProbOfFit(QSharedPointer<SelectionGroup> g) const;

    void write(QJsonObject& json) const;
    void read(const QJsonObject& json);

    static QString typeAsString(TimeSeriesType type);
    static TimeSeriesType stringAsType(const QString& text);

    DataManager* dataManager() const { return m_dataManager; }

signals:
    void dataChanged();
    void timeChanged();
    void nameChanged();
    void typeChanged();
    void unitsChanged();
    void machineNameChanged();
    void dwellTimeChanged();
    void propertyChanged();

public slots:
    void calculateTimeBounds();
    void calculateDataBounds();

public:
    // Folds the extents of points just inserted without a signal into the cached bounds, without a
    // pass over the whole channel.
    void extendBounds(const OstrelArray& times, const OstrelArray& values);
    // Adopts both vectors at once, under one holding of the lock and without a signal, and brings the
    // cached bounds up to date: readers on other threads see the old pair or the new one, never a mix.
    void replaceTimeAndData(QSharedPointer<OstrelArray> time, QSharedPointer<OstrelArray> data);
    // insertTime and insertData at once, under one holding of the lock and without a signal (the cached
    // bounds are the caller's, see extendBounds). Throws, with nothing changed, for a row beyond either
    // vector.
    void insertTimeAndData(size_t row, const OstrelArray& times, const OstrelArray& values);

private:
    void connectBounds();
    // Keeps the bounds and shows them as the channel's properties; the caller holds the lock.
    void keepTimeBounds(Extent e);
    void keepDataBounds(Extent e);
    QSharedPointer<OstrelArray> extract(QSharedPointer<Selection> s, bool times) const;
    QSharedPointer<OstrelArray> extractOnce(const QSharedPointer<Selection>& s, bool times) const;
    // Counts the replacements of the time or value vector; an operation that looks indices up and
    // reads values under separate holdings of the lock compares it before and after.
    quint64 generation() const;
    static constexpr int kConsistentAttempts = 8;
    // One summary of the values inside a selection, read under the lock: `whole` for a null selection,
    // `range` over the selected values; NaN for an empty channel or after a failed lookup.
    double rangeSummary(QSharedPointer<Selection> s, const char* signature, const std::function<double()>& whole,
                        const std::function<double(const double*, const double*)>& range) const;

    TimeSeriesType m_type = tsTemp;
    QSharedPointer<OstrelArray> m_time;
    QSharedPointer<OstrelArray> m_data;
    double m_dataMax;
    double m_dataMin;
    double m_timeMax;
    double m_timeMin;
    DataManager* m_dataManager = nullptr;
    QHash<QString, OstrelArray> m_arrays;
    mutable std::mutex m_mutex;
    QString m_name;
    quint64 m_generation = 0;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TimeSeriesData::TimeSeriesTypes)
Q_DECLARE_METATYPE(QSharedPointer<TimeSeriesData>)

// The statistics records returned by the members above.
#include "records/timeseriesstatistics.h"
