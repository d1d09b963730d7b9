#pragma once

#include <armadillo>

// LDLᵀ factor of a symmetric pentadiagonal matrix (no pivoting), for solves and for the bands of the
// inverse within the matrix's own band, both in O(m). Throws std::runtime_error
// "solve(): solution not found" when a pivot is zero or not finite.
class PentadiagonalFactor
{
public:
    // diagonal (m), first super-diagonal (m − 1), second super-diagonal (m − 2).
    PentadiagonalFactor(const arma::vec& diagonal, const arma::vec& first, const arma::vec& second);

    arma::vec solve(const arma::vec& rhs) const;

    // The three bands of the inverse: Σ_ii, Σ_i,i+1 and Σ_i,i+2.
    void inverseBands(arma::vec& diagonal, arma::vec& first, arma::vec& second) const;

private:
    arma::uword m_size;
    arma::vec m_pivot;
    arma::vec m_l1; // L(i + 1, i)
    arma::vec m_l2; // L(i + 2, i)
};
