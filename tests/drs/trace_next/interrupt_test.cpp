// The newer trace-element scheme asked to stop during its run (interrupt(), as the scheme page's
// second press and a template's stop call it) ends there, not successful, with one finished() and
// nothing made after the stop; the stop is no error: the run logs none, and one warning says what it
// made and what it left. A request made before a run does not touch it.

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
        // What the stop's warning says the run left.
        QString left;
    };
    const QStringList both{QStringLiteral("Ca43_ppm"), QStringLiteral("Sr88_ppm")};
    const Case cases[] = {
        {"as the run starts", {}, QStringLiteral("Starting..."), false, {},
         {QStringLiteral("Ca43_CPS"), QStringLiteral("Ca43_ppm"), QStringLiteral("Sr88_ppm")},
         QStringLiteral("it made no output channel; the rest of its run was not done.")},
        // The channels are made one after another without ratios: the first is made, the next is not.
        {"after the first channel, full quantification without ratios",
         {{"Full-Quant", true}, {"UseRatios", false}}, QStringLiteral("Ca43"), false, {QStringLiteral("Ca43_ppm")},
         {QStringLiteral("Sr88_ppm")}, QStringLiteral("it made 1 output channel (Ca43_ppm); without an output channel: Sr88.")},
        // With ratios, and semi-quantified, the channels are made in batches of as many as the pool has
        // threads: the stop ends the run at the end of the batch, or before the sensitivities.
        {"after the first channel, with ratios", {{"Full-Quant", true}, {"UseRatios", true}}, QStringLiteral("Ca43"), false,
         {QStringLiteral("Ca43_ppm")}, {}, QStringLiteral("it made ")},
        {"after the first channel, semi-quantified", {{"Full-Quant", false}}, QStringLiteral("Ca43"), false,
         {QStringLiteral("Ca43_ppm")}, {}, QStringLiteral("it made ")},
        {"before the run", {}, QString(), true, both, {}, QString()},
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
            EXPECT_TRUE(run.errors().isEmpty()) << run.errors().join('\n').toStdString();
            EXPECT_TRUE(s->stoppedByRequest());
            EXPECT_EQ(s->runError(), QStringLiteral("The Trace Elements Next DRS was interrupted."));
            const QStringList reports = run.warnings().filter(QStringLiteral("The Trace Elements Next DRS was stopped before its end: "));
            ASSERT_EQ(reports.size(), 1) << run.warnings().join('\n').toStdString();
            EXPECT_TRUE(reports.first().contains(c.left)) << reports.first().toStdString();
            EXPECT_EQ(run.messages.last(), QStringLiteral("Stopped"));
        } else {
            EXPECT_FALSE(s->stoppedByRequest());
        }
        for (const QString& name : c.made) EXPECT_TRUE(hasChannel(name)) << name.toStdString();
        for (const QString& name : c.notMade) EXPECT_FALSE(hasChannel(name)) << name.toStdString();
    }
}

} // namespace
