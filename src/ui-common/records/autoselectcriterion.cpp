#include "records/autoselectcriterion.h"

#include <QMetaEnum>
#include <QVariant>

AutoselectCriterion::AutoselectCriterion(QObject* parent)
    : QObject(parent)
{
}

AutoselectCriterion::AutoselectCriterion(QString channel, Comparator comparator, double firstValue, double secondValue,
                                         bool enabled)
    : m_channel(std::move(channel)), m_comparator(comparator), m_first(firstValue), m_second(secondValue),
      m_enabled(enabled)
{
}

QString AutoselectCriterion::comparatorKey(int c)
{
    const char* key = QMetaEnum::fromType<Comparator>().valueToKey(c);
    return key ? QString::fromLatin1(key) : QString();
}

int AutoselectCriterion::comparatorFromKey(const QString& key)
{
    bool ok = false;
    const int v = QMetaEnum::fromType<Comparator>().keyToValue(key.toLatin1().constData(), &ok);
    return ok ? v : -1;
}

void registerAutoselectCriterionTypes()
{
    static const bool done = [] {
        qRegisterMetaType<AutoselectCriterion*>("AutoselectCriterion*");
        qRegisterMetaType<AutoselectCriterion::Comparator>("AutoselectCriterion::Comparator");
        qRegisterMetaType<AutoselectCriteria>("QList<AutoselectCriterion*>");
        return true;
    }();
    Q_UNUSED(done)
}

AutoselectCriteria criteriaFromVariant(const QVariant& v)
{
    registerAutoselectCriterionTypes();
    if (v.userType() == qMetaTypeId<AutoselectCriteria>()) return v.value<AutoselectCriteria>();
    return AutoselectCriteria();
}
