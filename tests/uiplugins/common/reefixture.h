#pragma once

// A synthetic rare-earth session: one output channel per rare earth element (and Y), with the
// "Element" and "Mass" properties of a trace-element scheme's output, and a group "Spots" of n
// selections of ten points each. Over selection j the channel of the i-th element (La = 0 … Lu = 13)
// holds (j + 1) * (i + 1) times the element's published CI value, so its CI-normalised value is
// (j + 1) * (i + 1).

#include "uitooltest.h"

#include <QStringList>

namespace uitooltest {

struct ReeElement
{
    const char* symbol;
    int mass;
    double ci;   // ug/g, McDonough and Sun (1995)
    double morb; // ug/g
};

inline const ReeElement kRee[] = {
    {"La", 139, 0.237, 3.77},   {"Ce", 140, 0.613, 11.5},  {"Pr", 141, 0.0928, 1.74}, {"Nd", 146, 0.457, 9.8},
    {"Sm", 147, 0.148, 3.25},   {"Eu", 153, 0.0563, 1.22}, {"Gd", 157, 0.199, 4.4},   {"Tb", 159, 0.0361, 0.738},
    {"Dy", 163, 0.246, 5.11},   {"Ho", 165, 0.0546, 1.05}, {"Er", 166, 0.16, 3.15},   {"Tm", 169, 0.0247, 0.453},
    {"Yb", 172, 0.161, 3.0},    {"Lu", 175, 0.0246, 0.454},
};
constexpr int kReeCount = 14;

inline int spotFirst(int j)
{
    return 5 + 15 * j;
}

// The CI-normalised value of element i over selection j.
inline double normalisedCI(int i, int j)
{
    return double(j + 1) * double(i + 1);
}

// Builds the session's channels and the group of `selections` selections; names "Spot 1" … unless
// `named` is false. Returns the group (also the active group, with no active selection).
inline QSharedPointer<SelectionGroup> reeSession(int selections, bool named = true)
{
    const int points = spotFirst(selections) + 5;
    for (int i = 0; i < kReeCount; ++i) {
        OstrelArray values(points, arma::fill::zeros);
        for (int j = 0; j < selections; ++j)
            values.subvec(spotFirst(j), spotFirst(j) + 9).fill(kRee[i].ci * normalisedCI(i, j));
        const QString symbol = QString::fromLatin1(kRee[i].symbol);
        addChannel(symbol + QString::number(kRee[i].mass) + QStringLiteral("_ppm"), TimeSeriesData::tsOutput, values,
                   {{"Element", symbol}, {"Mass", kRee[i].mass}});
    }
    auto group = Session().data()->createSelectionGroup(QStringLiteral("Spots"), SelectionGroup::sgSample);
    QList<QSharedPointer<Selection>> list;
    for (int j = 0; j < selections; ++j) {
        auto s = QSharedPointer<Selection>::create(group, kT0 + spotFirst(j) - 0.25, kT0 + spotFirst(j) + 9.25);
        if (named)
            s->setName(QStringLiteral("Spot %1").arg(j + 1));
        list.append(s);
    }
    group->addSelections(list);
    Session().data()->setActiveSelectionGroup(group);
    return group;
}

} // namespace uitooltest
