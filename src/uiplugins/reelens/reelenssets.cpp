#include "reelenssets.h"

#include "datamanager/datamanager.h"
#include "elements/periodictabledb.h"
#include "sessionmanager.h"

#include <QSettings>
#include <QVariantList>

#include <cmath>
#include <stdexcept>

namespace reelens {

QVariantMap defaultElementLists()
{
    struct Row {
        const char* symbol;
        int atomicNumber;
        double ionicRadius;
        int prefMass;
    };
    static const Row rows[] = {
        {"La", 57, 1.032, 139}, {"Ce", 58, 1.01, 140},  {"Pr", 59, 0.99, 141},  {"Nd", 60, 0.983, 146},
        {"Sm", 62, 0.97, 147},  {"Eu", 63, 0.947, 153}, {"Gd", 64, 0.938, 157}, {"Tb", 65, 0.923, 159},
        {"Dy", 66, 0.912, 163}, {"Ho", 67, 0.901, 165}, {"Er", 68, 0.89, 166},  {"Tm", 69, 0.88, 169},
        {"Yb", 70, 0.868, 172}, {"Lu", 71, 0.861, 175},
    };
    QVariantList byNumber;
    QVariantList byRadius;
    for (const Row& r : rows) {
        const QString symbol = QString::fromLatin1(r.symbol);
        byNumber.append(QVariantMap{{"Label", symbol}, {"X", r.atomicNumber}, {"Element", symbol}, {"PrefMass", r.prefMass}});
        byRadius.append(QVariantMap{{"Label", symbol}, {"X", r.ionicRadius}, {"Element", symbol}, {"PrefMass", r.prefMass}});
    }
    return {{QStringLiteral("REE by atomic number"), byNumber}, {QStringLiteral("REE by ionic radius"), byRadius}};
}

QVariantMap defaultNormSets()
{
    QVariantMap ci;
    QVariantMap morb;
    QVariantMap muq;
    for (auto it = PeriodicTable().elements.cbegin(); it != PeriodicTable().elements.cend(); ++it) {
        const Element& e = it.value();
        if (!std::isnan(e.CI)) ci.insert(it.key(), e.CI);
        if (!std::isnan(e.MORB)) morb.insert(it.key(), e.MORB);
        if (!std::isnan(e.MUQ)) muq.insert(it.key(), e.MUQ);
    }
    return {{QStringLiteral("CI"), ci}, {QStringLiteral("MORB"), morb}, {QStringLiteral("MUQ"), muq}};
}

QVariantMap storedElementLists()
{
    QSettings settings;
    return settings.contains(kElementsKey) ? settings.value(kElementsKey).toMap() : defaultElementLists();
}

QVariantMap storedNormSets()
{
    QSettings settings;
    return settings.contains(kNormsKey) ? settings.value(kNormsKey).toMap() : defaultNormSets();
}

QSharedPointer<TimeSeriesData> findElementChannel(const QString& element, int preferredMass)
{
    const auto channels = Session().data()->timeSeriesList(TimeSeriesData::tsOutput, {{QStringLiteral("Element"), element}});
    if (channels.isEmpty())
        throw std::runtime_error(QStringLiteral("Couldn't find a channel matching element %1").arg(element).toStdString());
    for (const auto& channel : channels)
        if (channel->property("Mass").toInt() == preferredMass)
            return channel;
    return channels.first();
}

} // namespace reelens
