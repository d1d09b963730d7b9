#include "ostrel3time.h"

#include <QDateTime>

#include <cmath>

namespace ostrel3time {

double timeShift(double reference)
{
    int offset = QDateTime::currentDateTime().offsetFromUtc();
    if (std::isfinite(reference) && std::abs(reference) < 1e12) {
        // The wall-clock reading of the reference, taken as a local date and time.
        const QDateTime wall = QDateTime::fromMSecsSinceEpoch(qint64(std::floor(reference - kIgorEpochOffset)) * 1000, Qt::UTC);
        const QDateTime local(wall.date(), wall.time(), Qt::LocalTime);
        if (local.isValid())
            offset = local.offsetFromUtc();
    }
    return kIgorEpochOffset + double(offset);
}

void repairMissingTimes(arma::vec& time)
{
    const qint64 n = qint64(time.n_elem);
    for (qint64 k = 0; k < n; ++k) {
        if (!std::isnan(time[arma::uword(k)]))
            continue;
        if (k == n - 1) {
            for (qint64 j = k - 1; j >= 0; --j) {
                if (!std::isnan(time[arma::uword(j)])) {
                    time[arma::uword(k)] = time[arma::uword(j)] + 1e-6;
                    break;
                }
            }
        } else {
            for (qint64 j = k + 1; j < n; ++j) {
                if (!std::isnan(time[arma::uword(j)])) {
                    time[arma::uword(k)] = time[arma::uword(j)] - 1e-6;
                    break;
                }
            }
        }
    }
}

} // namespace ostrel3time
