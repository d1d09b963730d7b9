#pragma once

#include <armadillo>

// Times of the previous generation's experiments: seconds of the recording machine's local clock,
// counted from 1904-01-01.
namespace ostrel3time {

// Seconds from 1904-01-01 to 1970-01-01, both taken in one time zone.
constexpr double kIgorEpochOffset = 2082844800.0;

// What is subtracted from every 1904-based time of an experiment to give seconds since 1970 in
// universal time: kIgorEpochOffset plus one offset from universal time for the whole experiment, the
// local zone's offset at `reference` (a 1904-based time; the current offset when it is not finite), so
// that every channel, selection and laser-log point keeps its distance to the others.
double timeShift(double reference);

// NaN times take the next time that is not NaN less 1 µs (the last position: the previous one plus
// 1 µs); infinities stay, and a NaN with no time to take stays NaN.
void repairMissingTimes(arma::vec& time);

} // namespace ostrel3time
