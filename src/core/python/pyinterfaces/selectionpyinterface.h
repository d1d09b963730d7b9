#pragma once

#include "ostrelcore_global.h"
#include "records/selection.h"

#include <QDateTime>
#include <QObject>
#include <QSharedPointer>
#include <QStringList>
#include <QVariant>

class SelectionGroupPyInterface;

// What scripts hold of a selection; keeps a share of it.
class OSTREL_CORE_EXPORT SelectionPyInterface : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString comment READ comment WRITE setComment NOTIFY changed)
    Q_PROPERTY(QDateTime startTime READ startTime WRITE setStartTime NOTIFY changed)
    Q_PROPERTY(QDateTime endTime READ endTime WRITE setEndTime NOTIFY changed)
    Q_PROPERTY(double duration READ duration)
    Q_PROPERTY(double midTimestamp READ midTimestamp)
    Q_PROPERTY(QDateTime midDateTime READ midDateTime)

public:
    explicit SelectionPyInterface(QSharedPointer<Selection> selection);

    QSharedPointer<Selection> _d() const { return m_d; }
    operator QSharedPointer<Selection>() const { return m_d; }

    QString name() const;
    void setName(const QString& name);
    QString comment() const;
    void setComment(const QString& comment);
    QDateTime startTime() const;
    void setStartTime(const QDateTime& t);
    QDateTime endTime() const;
    void setEndTime(const QDateTime& t);
    // Sets the end in seconds since the epoch; emits nothing (for compiled callers).
    void setEndTime(double seconds);
    double duration() const;
    double midTimestamp() const;
    QDateTime midDateTime() const;

public slots:
    // A new wrapper of the owning group, or null when the selection has none; the caller owns it.
    SelectionGroupPyInterface* group() const;
    void setGroup(SelectionGroupPyInterface* group);
    QVariantMap properties() const;
    void setProperties(const QVariantMap& p);
    QVariant property(const QString& pname) const;
    void setProperty(const QString& pname, const QVariant& value);
    bool isLinked() const;
    bool hasLinks() const;
    QStringList linkedSelections() const;
    double linkedStartTimestamp() const;
    double linkedEndTimestamp() const;
    double linkedMidTimestamp() const;
    QDateTime linkedStartDateTime() const;
    QDateTime linkedEndDateTime() const;
    QDateTime linkedMidDateTime() const;
    QString errorStatus() const;
    QString errorMessage() const;
    bool isSame(SelectionPyInterface* other) const;

signals:
    void changed();

private:
    QSharedPointer<Selection> m_d;
};
