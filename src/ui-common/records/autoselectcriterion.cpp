#include "records/autoselectcriterion.h"

#include <QCoreApplication>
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
    // The whole text is the name (or the name after "AutoselectCriterion::"): the library's look-up reads
    // a text only up to a NUL, so that "GreaterThan\0junk" would name GreaterThan.
    const QMetaEnum comparators = QMetaEnum::fromType<Comparator>();
    const QString scope = QLatin1String(comparators.scope()) + QStringLiteral("::");
    const QString name = key.startsWith(scope) ? key.mid(scope.size()) : key;
    for (int i = 0; i < comparators.keyCount(); ++i) {
        if (name == QLatin1String(comparators.key(i)))
            return comparators.value(i);
    }
    return -1;
}

namespace {

// In the order of the comparator values.
const char* const kComparatorTexts[] = {QT_TRANSLATE_NOOP("AutoselectCriterion", "greater than"),
                                        QT_TRANSLATE_NOOP("AutoselectCriterion", "less than"),
                                        QT_TRANSLATE_NOOP("AutoselectCriterion", "in range"),
                                        QT_TRANSLATE_NOOP("AutoselectCriterion", "not in range"),
                                        QT_TRANSLATE_NOOP("AutoselectCriterion", "equal to"),
                                        QT_TRANSLATE_NOOP("AutoselectCriterion", "not equal to")};
constexpr int kComparatorCount = int(sizeof(kComparatorTexts) / sizeof(kComparatorTexts[0]));

} // namespace

QString AutoselectCriterion::comparatorText(int c)
{
    if (c < 0 || c >= kComparatorCount) return QString();
    return QCoreApplication::translate("AutoselectCriterion", kComparatorTexts[c]);
}

int AutoselectCriterion::comparatorFromText(const QString& text)
{
    for (int c = 0; c < kComparatorCount; ++c)
        if (text == comparatorText(c) || text == QLatin1String(kComparatorTexts[c])) return c;
    return -1;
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
