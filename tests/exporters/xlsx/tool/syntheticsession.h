#pragma once

#include "datamanager/datamanager.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "sessionmanager.h"

// A session of made-up counts for checks and timings: one time base, `channels` channels (every
// second one a concentration "_ppm" with detection limits through a sensitivity), and `selections`
// sample selections of `samples` points, each after a baseline of the same length. Values are drawn
// from a fixed random sequence.
inline void buildSyntheticSession(int channels, int selections, int samples, int seed)
{
    arma::arma_rng::set_seed(seed);
    const int total = selections * samples * 2 + samples;
    const double t0 = 1.6e9;
    auto time = QSharedPointer<OstrelArray>::create(arma::regspace<OstrelArray>(0, total - 1) * 0.1 + t0);
    DataManager* data = Session().data();
    data->setIndexTime(time);
    for (int c = 0; c < channels; ++c) {
        const bool concentration = c % 2 == 1;
        const QString input = QStringLiteral("El%1").arg(c / 2 * 2 + 24);
        const QString name = concentration ? input + QStringLiteral("_ppm") : input;
        auto values = QSharedPointer<OstrelArray>::create(arma::randu<OstrelArray>(total) * 1000.0 + 1.0);
        const auto type = concentration ? TimeSeriesData::tsOutput : TimeSeriesData::tsInput;
        auto channel = QSharedPointer<TimeSeriesData>::create(name, type, time, values);
        data->registerTimeSeries(type, channel, true);
        if (concentration) {
            channel->setProperty("Units", "ppm");
            channel->setProperty("AssociatedInputChannel", input);
        }
    }
    auto baselines = data->createSelectionGroup(QStringLiteral("Baseline"), SelectionGroup::sgBaseline);
    auto samplesGroup = data->createSelectionGroup(QStringLiteral("Samples"), SelectionGroup::sgSample);
    QList<QSharedPointer<Selection>> baselineList;
    QList<QSharedPointer<Selection>> sampleList;
    for (int i = 0; i < selections; ++i) {
        const double b0 = t0 + (2 * i) * samples * 0.1;
        auto b = QSharedPointer<Selection>::create(baselines, b0, b0 + (samples - 1) * 0.1);
        b->setName(QStringLiteral("Baseline_%1").arg(i + 1));
        baselineList << b;
        const double s0 = b0 + samples * 0.1;
        auto s = QSharedPointer<Selection>::create(samplesGroup, s0, s0 + (samples - 1) * 0.1);
        s->setName(QStringLiteral("Spot %1").arg(i + 1));
        for (int c = 0; c < channels; c += 2)
            s->setProperty(QStringLiteral("Sensitivity El%1").arg(c / 2 * 2 + 24), 2.0);
        sampleList << s;
    }
    baselines->addSelections(baselineList, true);
    samplesGroup->addSelections(sampleList, true);
}
