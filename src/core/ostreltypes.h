#pragma once

// The type names shared by every part of the program.

#include <armadillo>

#include <QMap>
#include <QMetaType>
#include <QSharedPointer>
#include <QString>
#include <QVariant>

// The numeric vector of the whole program: storage of every channel and currency of all numerical code.
using OstrelArray = arma::vec;
using OstrelArrayPtr = QSharedPointer<OstrelArray>;

// Vectors travel in variants and in signals (copied by value).
Q_DECLARE_METATYPE(OstrelArray)

// Settings of plug-ins, schemes, QA/QC modules and template actions.
using OstrelSettings = QVariantMap;

// Offset meaning "no offset" wherever a laser-log import takes one.
constexpr double OstrelNoOffset = -1111111111.0;

// Name of the Input channel holding the index time and the total beam.
inline const QString OstrelTotalBeamName = QStringLiteral("TotalBeam");
