#include "helpers/timeoffset.h"

#include "ostrellogging.h"

#include <algorithm>
#include <limits>

namespace OstrelHelpers {

double timeOffset(const arma::vec& t1, const arma::vec& s1, const arma::vec& t2, const arma::vec& s2)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (t1.is_empty() || s1.is_empty() || t2.is_empty() || s2.is_empty() || t1.n_elem != s1.n_elem
        || t2.n_elem != s2.n_elem)
        return nan;

    try {
        // Move the second series so that both start together.
        const double d0 = t1[0] - t2[0];
        const arma::vec t2s = t2 + d0;

        // The common grid ends at the later of the two last times, the second series' as given.
        const arma::uword n = std::max(t1.n_elem, t2.n_elem);
        const arma::vec g = arma::linspace(std::min(t1[0], t2s[0]), std::max(t1[t1.n_elem - 1], t2[t2.n_elem - 1]), n);
        arma::vec a;
        arma::vec b;
        arma::interp1(t1, s1, g, a, "linear", 0.0);
        arma::interp1(t2s, s2, g, b, "linear", 0.0);

        // Circular cross-correlation on the next power of two, by FFT.
        arma::uword N = 1;
        while (N < n)
            N *= 2;
        const arma::cx_vec A = arma::fft(a, N);
        const arma::cx_vec B = arma::fft(b, N);
        const arma::vec r = arma::abs(arma::ifft(arma::conj(A) % B));

        const arma::uword k = r.index_max();
        const double lag = k < N / 2 ? double(k) : double(k) - double(N);
        const double step = arma::median(arma::diff(g));
        return d0 - lag * step;
    } catch (const std::exception& e) {
        qCDebug(lcNumerics) << Q_FUNC_INFO << e.what();
        return nan;
    }
}

} // namespace OstrelHelpers
