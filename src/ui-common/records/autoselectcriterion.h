#pragma once

#include "ostrelui_global.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

// One test of a channel that automatic selections apply point by point: the channel, how its values
// are compared and with what, and whether the test takes part.
class OSTREL_UI_COMMON_EXPORT AutoselectCriterion : public QObject
{
    Q_OBJECT
public:
    enum Comparator { GreaterThan = 0, LessThan, InRange, NotInRange, EqualTo, NotEqualTo };
    Q_ENUM(Comparator)

    Q_PROPERTY(QString channelName READ channel WRITE setChannel)
    Q_PROPERTY(Comparator comparator READ comparator WRITE setComparator)
    Q_PROPERTY(double firstValue READ firstValue WRITE setFirstValue)
    Q_PROPERTY(double secondValue READ secondValue WRITE setSecondValue)
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled)

    // Enabled, greater than 0, no channel.
    explicit AutoselectCriterion(QObject* parent = nullptr);
    AutoselectCriterion(QString channel, Comparator comparator, double firstValue, double secondValue, bool enabled);

    const QString& channel() const { return m_channel; }
    void setChannel(const QString& c) { m_channel = c; }
    const Comparator& comparator() const { return m_comparator; }
    void setComparator(const Comparator& c) { m_comparator = c; }
    const double& firstValue() const { return m_first; }
    void setFirstValue(const double& v) { m_first = v; }
    const double& secondValue() const { return m_second; }
    void setSecondValue(const double& v) { m_second = v; }
    const bool& isEnabled() const { return m_enabled; }
    void setEnabled(const bool& e) { m_enabled = e; }

    // The key text of a comparator ("" for a value without key) and the value of a key (-1 if none).
    static QString comparatorKey(int c);
    static int comparatorFromKey(const QString& key);
    // What the user reads for a comparator ("greater than", "not in range", …; "" for a value
    // without key) and the value such a text names (-1 if none).
    static QString comparatorText(int c);
    static int comparatorFromText(const QString& text);

private:
    QString m_channel;
    Comparator m_comparator = GreaterThan;
    double m_first = 0;
    double m_second = 0;
    bool m_enabled = true;
};

using AutoselectCriteria = QList<AutoselectCriterion*>;
Q_DECLARE_METATYPE(AutoselectCriterion*)
Q_DECLARE_METATYPE(AutoselectCriteria)

// Registers the criterion types with the meta-type system (once; safe to call often).
OSTREL_UI_COMMON_EXPORT void registerAutoselectCriterionTypes();
// The criteria a settings value holds; anything else gives an empty list.
OSTREL_UI_COMMON_EXPORT AutoselectCriteria criteriaFromVariant(const QVariant& v);
