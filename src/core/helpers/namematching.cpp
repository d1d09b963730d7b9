#include "helpers/namematching.h"

#include "helpers/sequencematcher.h"

namespace OstrelHelpers {

double matchRatio(const QString& a, const QString& b)
{
    const QByteArray ua = a.toUtf8();
    const QByteArray ub = b.toUtf8();
    const int total = ua.size() + ub.size();
    double ratio = 1.0;
    if (total > 0)
        ratio = 2.0 * SequenceMatcher(ua, ub).matches() / total;
    if (b.isEmpty() || a.contains(b))
        ratio += 0.1;
    return ratio;
}

QString bestMatch(const QString& name, const QStringList& candidates, double threshold)
{
    const QString compact = QString(name).remove(QLatin1Char(' '));
    double best = 0.0;
    QString result;
    for (const QString& candidate : candidates) {
        const double r = matchRatio(compact, QString(candidate).remove(QLatin1Char(' ')));
        if (r > best) {
            best = r;
            result = candidate;
        }
    }
    return best > threshold ? result : QString();
}

} // namespace OstrelHelpers
