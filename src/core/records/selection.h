#pragma once

#include "ostrelcore_global.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPointF>
#include <QSharedPointer>
#include <QStringList>
#include <QVector>
#include <QUuid>
#include <QVariant>
#include <QWeakPointer>

#include <mutex>

class SelectionGroup;

// One marked interval of the session's time axis, with a name, comment, permanent "UUID" and further
// named properties. Several selections of a group can be joined into a linked selection whose interval
// is the span of its links (its components).
//
// Ownership: a group holds its selections and a linked selection its components; the way back (a
// selection's group, a component's linked selection) is held weakly, so no set of records keeps itself
// alive after every outside holder has let go.
class OSTREL_CORE_EXPORT Selection : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString comment READ comment WRITE setComment NOTIFY changed)
    Q_PROPERTY(QDateTime startDateTime READ startDateTime WRITE setStartDateTime NOTIFY changed)
    Q_PROPERTY(QDateTime endDateTime READ endDateTime WRITE setEndDateTime NOTIFY changed)
    Q_PROPERTY(SelectionErrorStatus errorStatus READ errorStatus WRITE setErrorStatus NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessage WRITE setErrorMessage NOTIFY changed)

public:
    enum SelectionErrorStatus { sesOK = 1, sesWARNING = 2, sesERROR = 4 };
    Q_ENUM(SelectionErrorStatus)

    Selection(QSharedPointer<SelectionGroup> group, double start, double end, bool linked = false);
    explicit Selection(QSharedPointer<SelectionGroup> group, bool linked = false);
    ~Selection() override;

    Q_INVOKABLE void setStartTimestamp(double startTimestamp);
    Q_INVOKABLE void setStartDateTime(const QDateTime& startDateTime);
    Q_INVOKABLE void setEndTimestamp(double endTimestamp);
    Q_INVOKABLE void setEndDateTime(const QDateTime& endDateTime);
    Q_INVOKABLE double startTimestamp() const;
    Q_INVOKABLE QDateTime startDateTime() const;
    Q_INVOKABLE double endTimestamp() const;
    Q_INVOKABLE QDateTime endDateTime() const;
    Q_INVOKABLE double midTimestamp() const;
    Q_INVOKABLE QDateTime midDateTime() const;
    Q_INVOKABLE double duration() const;

    Q_INVOKABLE QVariant property(const QString& name) const;
    Q_INVOKABLE void setProperty(const QString& name, const QVariant& value);
    Q_INVOKABLE void setProperties(const QVariantMap& p);
    Q_INVOKABLE void setPropertiesSilent(const QVariantMap& p);
    Q_INVOKABLE void removeProperty(const QString& propertyName);
    Q_INVOKABLE QVariantMap properties() const;
    // The names of the stored properties alone, without reading their values.
    QStringList propertyNames() const;
    // Sets each named property in turn (an invalid value removes it) and tells of the change once,
    // after the last: for a scheme that writes many values of one selection at a time.
    void setPropertyBatch(const QVector<QPair<QString, QVariant>>& changes);
    Q_INVOKABLE QString name() const;
    Q_INVOKABLE void setName(const QString& name);
    Q_INVOKABLE QString comment() const;
    Q_INVOKABLE void setComment(const QString& comment);
    Q_INVOKABLE QSharedPointer<SelectionGroup> group() const;
    Q_INVOKABLE void setGroup(QSharedPointer<SelectionGroup> group);

    Q_INVOKABLE void link(QSharedPointer<Selection> otherSelection, bool silent = false);
    Q_INVOKABLE void unlink(QSharedPointer<Selection> otherSelection);
    Q_INVOKABLE void setLinked(bool b);
    Q_INVOKABLE QList<QSharedPointer<Selection>> linkedSelections() const;
    Q_INVOKABLE void setLinkedSelection(QSharedPointer<Selection> s, bool silent = false);
    Q_INVOKABLE QSharedPointer<Selection> linkedSelection() const;
    Q_INVOKABLE void setLinkedSelections(const QList<QSharedPointer<Selection>>& linkedSelections,
                                         bool silent = false);
    Q_INVOKABLE void addLinkedSelections(const QList<QSharedPointer<Selection>>& linkedSelections,
                                         bool silent = false);
    Q_INVOKABLE void addLinkedSelection(QSharedPointer<Selection> s, bool silent = false);
    Q_INVOKABLE void removeLinkedSelection(QSharedPointer<Selection> s, bool silent = false);
    Q_INVOKABLE void clearLinkedSelections();
    Q_INVOKABLE bool isLinked() const;
    Q_INVOKABLE bool hasLinks() const;
    Q_INVOKABLE QDateTime linkedStartDateTime() const;
    Q_INVOKABLE double linkedStartTimestamp() const;
    Q_INVOKABLE QDateTime linkedEndDateTime() const;
    Q_INVOKABLE double linkedEndTimestamp() const;
    Q_INVOKABLE QDateTime linkedMidDateTime() const;
    Q_INVOKABLE double linkedMidTimestamp() const;
    Q_INVOKABLE QSharedPointer<Selection> firstLink() const;
    Q_INVOKABLE QSharedPointer<Selection> lastLink() const;
    Q_INVOKABLE SelectionErrorStatus errorStatus() const;
    Q_INVOKABLE void setErrorStatus(SelectionErrorStatus status);
    Q_INVOKABLE QString errorMessage() const;
    Q_INVOKABLE void setErrorMessage(const QString& message);

    // The "UUID" property read as a UUID (null when absent).
    QUuid uuid() const;
    // Whether candidate may become one of this selection's links: it is not this selection and does
    // not link back to it through its own links.
    bool canLink(const QSharedPointer<Selection>& candidate) const;

    void write(QJsonObject& json) const;
    void read(const QJsonObject& json);

    static bool lessThanForSortByStart(QSharedPointer<Selection> a, QSharedPointer<Selection> b);
    static bool lessThanForSortByEnd(QSharedPointer<Selection> a, QSharedPointer<Selection> b);
    static bool lessThanForSortByDuration(QSharedPointer<Selection> a, QSharedPointer<Selection> b);
    static bool lessThanForSortByName(QSharedPointer<Selection> a, QSharedPointer<Selection> b);
    static bool lessThanForSortByComment(QSharedPointer<Selection> a, QSharedPointer<Selection> b);
    static bool lessThanForSortByNameThenByTime(QSharedPointer<Selection> a, QSharedPointer<Selection> b);

    static QDateTime dateTimeFromSeconds(double seconds);
    static double secondsFromDateTime(const QDateTime& dt);

signals:
    void changed();
    void propertyChanged();

private:
    QVariant storedProperty(const QString& name) const;
    void setStoredProperty(const QString& name, const QVariant& value);
    QList<QSharedPointer<Selection>> linksUnlocked() const;
    // Whether target is among the links of this selection, of their links, and so on.
    bool reaches(const Selection* target) const;
    // Throws std::runtime_error naming the operation when a candidate is this selection or links
    // back to it: a link cycle would make the linked-aware getters wait on themselves.
    void checkLinks(const QList<QSharedPointer<Selection>>& candidates, const char* operation) const;
    void invalidateGroupHash() const;
    void setLinkedSelectionQuietly(QSharedPointer<Selection> s);

    double m_start = 0.0;
    double m_end = 0.0;
    QDateTime m_startDateTime;
    QDateTime m_endDateTime;
    QWeakPointer<SelectionGroup> m_group;
    QList<QSharedPointer<Selection>> m_links;
    QWeakPointer<Selection> m_linkedSelection;
    bool m_linked = false;
    SelectionErrorStatus m_errorStatus = sesOK;
    QString m_errorMessage;
    mutable std::mutex m_mutex;
};

Q_DECLARE_METATYPE(QSharedPointer<Selection>)
Q_DECLARE_METATYPE(QList<QSharedPointer<Selection>>)
Q_DECLARE_METATYPE(QList<QPointF>)
