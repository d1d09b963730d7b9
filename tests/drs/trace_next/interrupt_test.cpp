// The newer trace-element scheme asked to stop during its run (interrupt(), as the scheme page's
// second press and a template's stop call it) ends there as failed, saying it was interrupted, with
// one finished() and nothing made after the stop; a request made before a run does not touch it.

#include "tracefixture.h"

using namespace tracetest;

namespace {

const QString kName = QStringLiteral("Trace Elements Next");

class TraceNextInterruptTest : public SchemeTest
{
};

TEST_F(TraceNextInterruptTest, AStopDuringTheRunEndsItThereAndAnEarlierOneIsForgotten)
{
    struct Case
    {
        const char* what;
        QVariantMap settings;
        // The message of the run at which the stop is asked for; empty: before the run.
        QString at;
        bool succeeds;
        QStringList made;
        QStringList notMade;
    };
    const QStringList both{QStringLiteral("Ca43_ppm"), QStringLiteral("Sr88_ppm")};
    const Case cases[] = {
        {"as the run starts", {}, QStringLiteral("Starting..."), false, {},
         {QStringLiteral("Ca43_CPS"), QStringLiteral("Ca43_ppm"), QStringLiteral("Sr88_ppm")}},
        // The channels are made one after another without ratios: the first is made, the next is not.
        {"after the first channel, full quantification without ratios",
         {{"Full-Quant", true}, {"UseRatios", false}}, QStringLiteral("Ca43"), false, {QStringLiteral("Ca43_ppm")},
         {QStringLiteral("Sr88_ppm")}},
        // With ratios, and semi-quantified, the channels are made in batches of as many as the pool has
        // threads: the stop ends the run at the end of the batch, or before the sensitivities.
        {"after the first channel, with ratios", {{"Full-Quant", true}, {"UseRatios", true}}, QStringLiteral("Ca43"), false,
         {QStringLiteral("Ca43_ppm")}, {}},
        {"after the first channel, semi-quantified", {{"Full-Quant", false}}, QStringLiteral("Ca43"), false,
         {QStringLiteral("Ca43_ppm")}, {}},
        {"before the run", {}, QString(), true, both, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        buildHandSession();
        DataReductionScheme* s = scheme(kName);
        for (auto it = c.settings.constBegin(); it != c.settings.constEnd(); ++it) s->setSetting(it.key(), it.value());
        if (c.at.isEmpty()) s->interrupt();
        // Asked on the run's own thread (Multithreading/DRS is off), as the page's press comes while
        // the run processes events.
        const QMetaObject::Connection stop = QObject::connect(s, &DataReductionScheme::message, [s, &c](const QString& m) {
            if (!c.at.isEmpty() && m == c.at) s->interrupt();
        });
        const RunRecord run = runScheme(s);
        QObject::disconnect(stop);
        EXPECT_EQ(run.finished, 1);
        EXPECT_EQ(run.success, c.succeeds) << run.errors().join('\n').toStdString();
        if (!c.succeeds) {
            ASSERT_EQ(run.errors().size(), 1) << run.errors().join('\n').toStdString();
            EXPECT_TRUE(run.errors().first().contains("The Trace Elements Next DRS was interrupted."))
                << run.errors().first().toStdString();
        }
        for (const QString& name : c.made) EXPECT_TRUE(hasChannel(name)) << name.toStdString();
        for (const QString& name : c.notMade) EXPECT_FALSE(hasChannel(name)) << name.toStdString();
    }
}

} // namespace
