#include "helpers/pentadiagonalfactor.h"

#include <cmath>
#include <stdexcept>

PentadiagonalFactor::PentadiagonalFactor(const arma::vec& diagonal, const arma::vec& first, const arma::vec& second)
    : m_size(diagonal.n_elem)
{
    const arma::uword m = m_size;
    m_pivot.zeros(m);
    m_l1.zeros(m);
    m_l2.zeros(m);
    for (arma::uword i = 0; i < m; ++i) {
        // Row i of L: L(i, i − 2) and L(i, i − 1), then the pivot.
        double lim2 = 0.0;
        double lim1 = 0.0;
        if (i >= 2)
            lim2 = second[i - 2] / m_pivot[i - 2];
        if (i >= 1) {
            double t = first[i - 1];
            if (i >= 2)
                t -= lim2 * m_pivot[i - 2] * m_l1[i - 2];
            lim1 = t / m_pivot[i - 1];
        }
        double d = diagonal[i];
        if (i >= 1)
            d -= lim1 * lim1 * m_pivot[i - 1];
        if (i >= 2)
            d -= lim2 * lim2 * m_pivot[i - 2];
        if (!(d != 0.0) || !std::isfinite(d))
            throw std::runtime_error("solve(): solution not found");
        m_pivot[i] = d;
        if (i >= 1)
            m_l1[i - 1] = lim1;
        if (i >= 2)
            m_l2[i - 2] = lim2;
    }
}

arma::vec PentadiagonalFactor::solve(const arma::vec& rhs) const
{
    const arma::uword m = m_size;
    arma::vec z = rhs;
    for (arma::uword i = 0; i < m; ++i) {
        if (i >= 1)
            z[i] -= m_l1[i - 1] * z[i - 1];
        if (i >= 2)
            z[i] -= m_l2[i - 2] * z[i - 2];
    }
    for (arma::uword i = 0; i < m; ++i)
        z[i] /= m_pivot[i];
    for (arma::uword k = m; k-- > 0;) {
        if (k + 1 < m)
            z[k] -= m_l1[k] * z[k + 1];
        if (k + 2 < m)
            z[k] -= m_l2[k] * z[k + 2];
    }
    return z;
}

void PentadiagonalFactor::inverseBands(arma::vec& diagonal, arma::vec& first, arma::vec& second) const
{
    // Σ = L⁻ᵀ D⁻¹ L⁻¹ from the bottom row upwards (Takahashi's recurrences).
    const arma::uword m = m_size;
    diagonal.zeros(m);
    first.zeros(m);
    second.zeros(m);
    auto s = [&](arma::uword i, arma::uword j) -> double {
        // Σ_ij for j − i in 0 .. 2 within the matrix, else 0.
        if (j >= m)
            return 0.0;
        switch (j - i) {
        case 0: return diagonal[i];
        case 1: return first[i];
        case 2: return second[i];
        default: return 0.0;
        }
    };
    for (arma::uword i = m; i-- > 0;) {
        const double a = (i + 1 < m) ? m_l1[i] : 0.0;
        const double b = (i + 2 < m) ? m_l2[i] : 0.0;
        const double s12 = -a * s(i + 1, i + 2) - b * s(i + 2, i + 2);
        const double s11 = -a * s(i + 1, i + 1) - b * s(i + 1, i + 2);
        second[i] = s12;
        first[i] = s11;
        diagonal[i] = 1.0 / m_pivot[i] - a * s11 - b * s12;
    }
}
