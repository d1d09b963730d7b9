// Whole runs of the U-Pb scheme on the synthetic zircon session of upbsession.h: ages against the
// published ones, template and two-stage runs, threading, reruns and what a run reports.

#include "upbsession.h"

#include "python/ages.h"
#include "resultsmanager/resultsmanager.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using namespace upbtest;

namespace {

// Fills the ratio that has nothing to compile.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

class UPbRunTest : public ::testing::Test
{
protected:
    // Some tests switch on threading or Python in the settings, and clearing keeps that from
    // reaching the next test. The session is left to the tests, because they need different
    // options.
    void SetUp() override { QSettings().clear(); }

    // Called once the session has been built. The scheme comes back configured but not run, and
    // the caller still chooses between a template run and an interactive one.
    std::unique_ptr<UPbGeochronology> makeScheme()
    {
        auto s = std::make_unique<UPbGeochronology>();
        configure(*s);
        return s;
    }

    static QSharedPointer<SelectionGroup> group(const char* name)
    {
        // The names are UTF-8 and not all plain ASCII, so they are converted explicitly before the
        // lookup.
        return Session().data()->selectionGroup(QString::fromUtf8(name));
    }

    static QSharedPointer<TimeSeriesData> series(const QString& name)
    {
        // Looks among all types, so one helper finds input, intermediate and output channels
        // alike.
        return Session().data()->timeSeries(name, TimeSeriesData::AllTimeSeriesTypes);
    }

    // Mean of a channel over a selection from the results cache.
    static double mean(const QSharedPointer<Selection>& s, const QString& channel)
    {
        return Session().results()->result(s, series(channel)).value();
    }

    // Every channel the scheme made lies on the index time.
    static void expectChannelsOnIndexTime()
    {
        const QSharedPointer<OstrelArray> index = Session().data()->indexTime();
        // Fatal because the index is dereferenced below; it leaves this helper, and the calling
        // test goes on.
        ASSERT_TRUE(index);
        for (const QSharedPointer<TimeSeriesData>& c :
             Session().data()->timeSeriesList(TimeSeriesData::tsIntermediate | TimeSeriesData::tsOutput,
                                              {{"DRS", "U-Pb Geochronology"}}))
            EXPECT_EQ(c->data()->n_elem, index->n_elem) << c->name().toStdString();
    }
};

// The ages of a group's selections for each final age channel, against the published age.
void expectAges(const QSharedPointer<SelectionGroup>& g, double age, double relative, bool with208 = true)
{
    // One expected age serves every channel, since the synthetic zircons give the same age by each
    // decay scheme. The tolerance is a fraction of the age. Passing with208 as false leaves out
    // the thorium age, for a run that does not make the third ratio.
    QStringList channels{"Final Pb206/U238 age", "Final Pb207/U235 age", "Final Pb207/Pb206 age"};
    if (with208) channels << "Final Pb208/Th232 age";
    for (const QString& c : channels)
        for (const QSharedPointer<Selection>& s : g->selections()) {
            const double a = Session().results()->result(s, Session().data()->timeSeries(c)).value();
            EXPECT_NEAR(a, age, relative * age) << c.toStdString() << " " << s->name().toStdString();
        }
}

// Within each selection every finite point of the final ratio channels holds the true ratio: the
// down-hole trend (8 % at the start of a spot) and the drift are gone, not only on average. What is
// left is the drift during one spot that the down-hole fit takes for part of the trend (the linear
// drift moves 0.05 % over a spot).
void expectFlatFinalRatios(const QSharedPointer<SelectionGroup>& g, const Zircon& z, double relative)
{
    // Each final channel is paired with the true ratio from which the zircon's signal was made.
    const std::pair<const char*, double> ratios[] = {{"Final Pb206/U238", z.r68},
                                                     {"Final Pb207/U235", z.r75},
                                                     {"Final Pb207/Pb206", z.r76},
                                                     {"Final Pb208/Th232", z.r82}};
    for (const auto& [name, truth] : ratios) {
        const QSharedPointer<TimeSeriesData> c = Session().data()->timeSeries(name);
        for (const QSharedPointer<Selection>& s : g->selections()) {
            const OstrelArray v = *c->extractData(s);
            // Masked points are NaN and would spoil the maximum, so they are dropped before
            // comparing.
            const OstrelArray finite = v.elem(arma::find_finite(v));
            // Without a minimum number of points a selection that is nearly all masked would pass
            // unnoticed, and an empty one has no maximum.
            ASSERT_GT(finite.n_elem, 100u) << name;
            // Relative deviation, so one limit suits ratios of very different size. With a limit
            // of 5e-4, the 8 % trend has to shrink by a factor of 160.
            const OstrelArray dev = arma::abs(finite / truth - 1.0);
            // The index of the worst point helps to find the cause: a small one points to a
            // remaining down-hole trend at the start of the spot.
            EXPECT_LT(dev.max(), relative) << name << " " << s->name().toStdString() << " at " << dev.index_max()
                                           << " of " << dev.n_elem;
        }
    }
}

} // namespace

TEST_F(UPbRunTest, NoiseFreeTemplateRunGivesThePublishedAges)
{
    buildSession();
    auto scheme = makeScheme();
    RunRecorder rec(*scheme);
    // Makes this a template run: the scheme fits the down-hole trend by itself and passes straight
    // on to the final ratios.
    scheme->setPTAction(true);
    scheme->runDRS();

    EXPECT_TRUE(scheme->finishedSuccessfully()) << rec.messages.join(" | ").toStdString();
    EXPECT_EQ(rec.finished, 1);
    // The signal that stage 1 is complete calls for the review, so a template run must not send
    // it; the one for stage 2 comes instead.
    EXPECT_EQ(rec.stage1, 0);
    EXPECT_EQ(rec.stage2, 1);
    EXPECT_EQ(rec.messages.last(), "Finished!");
    EXPECT_TRUE(logMessages(LogEntry::Error).isEmpty()) << logMessages(LogEntry::Error).join("\n").toStdString();

    expectAges(group(kPlesovice.group), kAgeP, 1e-4);
    expectAges(group(kTemora.group), kAgeT, 1e-4);
    // The ages above are means over selections, in which a remaining slope could cancel out; this
    // looks at the single points.
    expectFlatFinalRatios(group(kPlesovice.group), kPlesovice, 5e-4);
    expectFlatFinalRatios(group(kTemora.group), kTemora, 5e-4);

    // Concentrations scale with the primary's: Temora holds 300 ppm U and 120 ppm Th; U/Th 300/120.
    for (const QSharedPointer<Selection>& s : group(kTemora.group)->selections()) {
        EXPECT_NEAR(mean(s, "Approx_U_PPM"), 300.0, 300.0 * 1e-6);
        EXPECT_NEAR(mean(s, "Approx_Th_PPM"), 120.0, 120.0 * 1e-6);
        EXPECT_NEAR(mean(s, "Final U/Th"), 2.5, 2.5 * 1e-6);
        // Th/U of Temora over that of the primary (0.4 / 0.1) times the primary's accepted 0.1026.
        EXPECT_NEAR(mean(s, "Final Th232/U238"), 0.4104, 0.4104 * 1e-6);
        // 238/206 is the inverse of the accepted 206/238.
        EXPECT_NEAR(mean(s, "Final U238/Pb206"), 1.0 / kTemora.r68, 1e-4 / kTemora.r68);
    }
    expectChannelsOnIndexTime();

    // The fit records went into the settings; the citation into the session.
    const QVariantMap settings = scheme->settings();
    for (const char* key : {"Pb206_U238", "Pb207_U235", "Pb208_Th232"})
        EXPECT_EQ(settings.value(key).toMap().size(), 10) << key;
    // The record is held by the session as well as by the scheme, and both must be the one made by
    // this run.
    EXPECT_EQ(Session().drsSettings("U-Pb Geochronology").value("Pb206_U238"), settings.value("Pb206_U238"));
    EXPECT_TRUE(Session().thingsToCite().contains(SessionManager::references.value(SessionManager::UPbDownHole)));
    // The template's crops became the trims; the down-hole trend was fitted (1 + 0.08 e^(−t/8)).
    const FitRecord& r68 = scheme->fitRecords[UPbGeochronology::Pb206_U238];
    EXPECT_EQ(r68.startTrim, 1.0);
    EXPECT_EQ(r68.endTrim, 1.0);
    // The parameters of the exponential are offset, amplitude and rate, so the third is the 1/8
    // per second of the injected decay.
    EXPECT_NEAR(r68.param3, 1.0 / 8.0, 1e-3);
    EXPECT_EQ(Session().results()->associatedResultNames(),
              (QStringList{"rho 206Pb/238U v 207Pb/235U", "rho 207Pb/206Pb v 238U/206Pb"}));
}

namespace {

// Used both for taking a snapshot and for comparing two. A channel left out here would go
// unchecked without any failure.
const QStringList kFinalChannels{"Final Pb206/U238", "Final Pb206/U238 age", "Final Pb207/U235",
                                 "Final Pb207/U235 age", "Final Pb208/Th232", "Final Pb208/Th232 age",
                                 "Final Pb207/Pb206", "Final Pb207/Pb206 age", "Final U238/Pb206",
                                 "Final Pb208/Pb206", "Final Th232/U238", "Final U/Th", "Approx_U_PPM",
                                 "Approx_Th_PPM", "Approx_Pb_PPM"};

QMap<QString, OstrelArray> finalChannels()
{
    // The arrays are held by value, so a snapshot survives the next run, which replaces the
    // channels in the session.
    QMap<QString, OstrelArray> m;
    for (const QString& name : kFinalChannels) m.insert(name, channelData(name));
    return m;
}

void expectSameChannels(const QMap<QString, OstrelArray>& a, const QMap<QString, OstrelArray>& b, const char* what)
{
    for (const QString& name : kFinalChannels) {
        const OstrelArray& x = a.value(name);
        const OstrelArray& y = b.value(name);
        // Lengths come first and are fatal, because the element-wise comparisons below need arrays
        // of equal size.
        ASSERT_EQ(x.n_elem, y.n_elem) << what << " " << name.toStdString();
        // NaN where the other has NaN, the same value elsewhere.
        EXPECT_TRUE(arma::all(arma::find_nonfinite(x) == arma::find_nonfinite(y))) << what << " " << name.toStdString();
        // The finite positions of x are used to index both arrays, which is meaningful because the
        // line above expects their gaps to coincide.
        const arma::uvec k = arma::find_finite(x);
        // The difference is relative to y, so channels of ages and channels of small ratios are
        // held to the same 1e-12.
        EXPECT_LE(arma::max(arma::abs(x.elem(k) - y.elem(k)) / arma::abs(y.elem(k))), 1e-12)
            << what << " " << name.toStdString();
    }
}

// An interactive run through the engine: stage 1, the automatic fits the review would make with the
// given trims, stage 2.
void runTwoStages(UPbGeochronology& scheme, RunRecorder& rec, double startTrim, double endTrim)
{
    scheme.runDRSAsync();
    // Waits for the end of the run and not just for the signal: on a pool thread stage1Complete
    // can arrive while the run is still winding up. The limit is 60000 ms.
    ASSERT_TRUE(ostreltest::waitFor([&] { return rec.stage1 == 1 && !scheme.isRunning(); }, 60000));
    // finished() belongs to the end of stage 2, so none may have come while the run waits for the
    // review.
    ASSERT_EQ(rec.finished, 0);
    for (auto r : {UPbGeochronology::Pb206_U238, UPbGeochronology::Pb207_U235, UPbGeochronology::Pb208_Th232}) {
        // The trims are set before the fit, which reads them to decide how much of the mean's two
        // ends to leave out.
        scheme.fitRecords[r].startTrim = startTrim;
        scheme.fitRecords[r].endTrim = endTrim;
        scheme.autoDownholeFit(r);
    }
    // Stage 2 goes through the same engine as stage 1, with the continuation passed in place of
    // runDRS. The wait below keeps the scheme from going away while the call uses it.
    scheme.runDRSAsync([&scheme] { scheme.continueAfterDownholeFit(); });
    ASSERT_TRUE(ostreltest::waitFor([&] { return rec.finished == 1 && !scheme.isRunning(); }, 60000));
    ostreltest::processEvents();
}

} // namespace

TEST_F(UPbRunTest, TemplateAndTwoStagesOnEitherThreadAgree)
{
    Options noisy;
    noisy.noise = true;
    // Built once for all three runs: they must see the same noise, or differences would say
    // nothing about the way of running.
    buildSession(noisy);

    auto tmpl = makeScheme();
    RunRecorder tmplRec(*tmpl);
    tmpl->setPTAction(true);
    tmpl->runDRS();
    ASSERT_TRUE(tmpl->finishedSuccessfully());
    // Taken before the next runs, which write channels of the same names into the same session.
    const QMap<QString, OstrelArray> fromTemplate = finalChannels();
    // The template scheme is gone before the next one starts, so a single scheme works on the
    // session at a time.
    tmpl.reset();

    for (bool pool : {false, true}) {
        SCOPED_TRACE(pool ? "pool thread" : "calling thread");
        // Set before the run starts, since it decides where runDRSAsync does its work.
        QSettings().setValue("Multithreading/DRS", pool);
        auto scheme = makeScheme();
        RunRecorder rec(*scheme);
        // The template's crops of 1 s are what the review applies here.
        runTwoStages(*scheme, rec, 1.0, 1.0);
        EXPECT_TRUE(scheme->finishedSuccessfully());
        EXPECT_EQ(rec.finished, 1);
        // An interactive run ends without stage2Complete, unlike the template run, which sends it
        // once.
        EXPECT_EQ(rec.stage2, 0);
        expectSameChannels(finalChannels(), fromTemplate, pool ? "pool" : "calling");
        expectChannelsOnIndexTime();
    }
}

TEST_F(UPbRunTest, InteractiveRunStopsForTheReviewAndReportsItsProgress)
{
    buildSession();
    auto scheme = makeScheme();
    RunRecorder rec(*scheme);
    scheme->runDRSAsync();
    EXPECT_EQ(rec.stage1, 1);
    EXPECT_EQ(rec.finished, 0);
    EXPECT_EQ(rec.messages.last(), "Verify downhole fits and continue");
    // The scheme's own steps, with the baseline subtraction's reports between 25 and 35.
    ASSERT_GE(rec.progress.size(), 11);
    // Four fixed steps at the front and seven at the back make up the 11 required above. Whatever
    // lies between came from the baseline subtraction and may vary in number.
    EXPECT_EQ(rec.progress.mid(0, 4), (QList<double>{0, 5, 10, 15}));
    EXPECT_EQ(rec.progress.mid(rec.progress.size() - 7), (QList<double>{35, 40, 45, 50, 55, 60, 65}));
    // With n reports the middle part starts at index 4 and has n − 11 entries; for n = 11 it is
    // empty and the loop does nothing.
    for (double p : rec.progress.mid(4, rec.progress.size() - 11)) {
        EXPECT_GE(p, 25.0);
        EXPECT_LE(p, 35.0);
    }
    EXPECT_FALSE(Session().data()->timeSeriesExists("Final Pb206/U238"));
    // Stage 1 left the down-hole data for the review: one entry per primary selection and a mean
    // padded to the session's longest beam-seconds run.
    const FitRecord& r = scheme->fitRecords[UPbGeochronology::Pb207_U235];
    // The later stage and the review both work from these entries, so each of the 20 primary
    // selections needs to be there.
    EXPECT_EQ(r.selectionData.size(), 20);
    EXPECT_TRUE(scheme->downholeCompiled.value(UPbGeochronology::Pb207_U235));
    EXPECT_NEAR(r.meanTimes.max(), channelData("BeamSeconds").max(), 1e-9);
    // The selections begin about 2.6 beam seconds into a spot, so a mean starting at 0 owes its
    // first points to the padding in front.
    EXPECT_EQ(r.meanTimes[0], 0.0);
    // Compiling gives the mean but no curve; that comes with autoDownholeFit, called below in
    // place of the review.
    EXPECT_TRUE(r.fitValues.is_empty());
    EXPECT_EQ(scheme->channelNames.value("U235"), "U235");

    // Emptied so that the list compared below holds the reports of the fits and stage 2 alone.
    rec.messages.clear();
    rec.progress.clear();
    for (auto ratio : {UPbGeochronology::Pb206_U238, UPbGeochronology::Pb207_U235, UPbGeochronology::Pb208_Th232})
        scheme->autoDownholeFit(ratio);
    scheme->runDRSAsync([&] { scheme->continueAfterDownholeFit(); });
    EXPECT_EQ(rec.finished, 1);
    EXPECT_EQ(rec.stage2, 0);
    EXPECT_EQ(rec.messages.last(), "Finished!");
    // Stage 2 begins at 60, below the 65 at which stage 1 stopped, so progress steps back once
    // when the run is resumed.
    EXPECT_EQ(rec.progress, (QList<double>{60, 70, 75, 78, 80, 88, 90, 100}));
    EXPECT_TRUE(Session().tasksList().isEmpty());
    expectAges(group(kTemora.group), kAgeT, 1e-4);
}

TEST_F(UPbRunTest, RerunsReplaceTheirChannelsAndForgetWhatTheLastRunFound)
{
    // First a session without thorium: no third ratio.
    Options noThorium;
    noThorium.th232 = false;
    buildSession(noThorium);
    auto scheme = makeScheme();
    RunRecorder rec(*scheme);
    scheme->setPTAction(true);
    scheme->runDRS();
    ASSERT_TRUE(scheme->finishedSuccessfully());
    // The switch goes off during the run, and with it go the 208/232 channels. Th232/U238 is
    // absent as well, because it needs the missing thorium.
    EXPECT_FALSE(scheme->calculatePb208Th232);
    EXPECT_FALSE(Session().data()->timeSeriesExists("Pb208/Th232"));
    EXPECT_FALSE(Session().data()->timeSeriesExists("Final Pb208/Th232"));
    EXPECT_FALSE(Session().data()->timeSeriesExists("Th232/U238"));
    EXPECT_TRUE(logMessages(LogEntry::Info)
                    .contains("U-Pb Geochronology DRS could not find Th232. 208Pb/232Th channels will not be calculated"));
    // All three fit records are saved whatever the third ratio did.
    EXPECT_TRUE(scheme->settings().contains("Pb208_Th232"));

    // Thorium is measured now. What an earlier run left (a stale name, the switch off) is set again
    // at the start of the run.
    scheme.reset();
    // The old scheme is destroyed before its session is rebuilt, and a new scheme with its own
    // recorder takes over.
    buildSession();
    scheme = makeScheme();
    RunRecorder rec2(*scheme);
    scheme->setPTAction(true);
    // Plants what a run without thorium might leave behind. If the run merely added to this state,
    // it would look for a channel called "stale" or skip the third ratio.
    scheme->channelNames.insert("Th232", "stale");
    scheme->calculatePb208Th232 = false;
    scheme->runDRS();
    ASSERT_TRUE(scheme->finishedSuccessfully());
    EXPECT_TRUE(scheme->calculatePb208Th232);
    EXPECT_EQ(scheme->channelNames.value("Th232"), "Th232");
    // Counted after a complete run, so the rerun should find a channel to replace for each one it
    // makes, and the count should stay the same.
    const int channels = Session().data()->timeSeriesCount();
    const OstrelArray first = channelData("Final Pb206/U238");

    scheme->runDRS();
    EXPECT_EQ(Session().data()->timeSeriesCount(), channels);
    // This recorder has seen two runs, each of which must report its end and its stage 2 exactly
    // once.
    EXPECT_EQ(rec2.finished, 2);
    EXPECT_EQ(rec2.stage2, 2);
    const OstrelArray second = channelData("Final Pb206/U238");
    ASSERT_EQ(second.n_elem, first.n_elem);
    EXPECT_TRUE(arma::all(arma::find_finite(second) == arma::find_finite(first)));
    // Exact equality is intended. The rerun starts from the fit records that the first run stored,
    // and those must not shift the result even in the last digit.
    EXPECT_TRUE(arma::all(second.elem(arma::find_finite(first)) == first.elem(arma::find_finite(first))));
    // The reference is entered by each run, so without a check for duplicates the rerun would have
    // left two.
    int citations = 0;
    for (const QString& c : Session().thingsToCite())
        if (c == SessionManager::references.value(SessionManager::UPbDownHole)) ++citations;
    EXPECT_EQ(citations, 1);
    // A run without an interactive start: the scheme's earlier failure does not stick.
    scheme->setFinishedSuccessfully(false);
    scheme->runDRS();
    EXPECT_TRUE(scheme->finishedSuccessfully());
}

TEST_F(UPbRunTest, TemplateRunsUseTheStoredFitsCropsAndDefaultType)
{
    buildSession();
    auto scheme = makeScheme();
    scheme->setPTAction(true);
    // A stored fit for 206/238 (running median, manual, trims that the crops replace), a default
    // type for the others.
    FitRecord stored;
    stored.fitFunction = UPbGeochronology::RunningMedian;
    // Marks the function as chosen by hand, so "Linear" below does not replace it. The 207/235
    // record keeps its default mark and therefore does become Linear.
    stored.defaultFitFunction = false;
    // Deliberately different from the crop of 2.5, so that the check on startTrim shows which of
    // the two values was used.
    stored.startTrim = 5;
    scheme->setSetting("Pb206_U238", stored.toMap());
    scheme->setSetting("DefaultFitType", "Linear");
    scheme->setSetting("FitStartCrop", 2.5);
    scheme->setSetting("FitEndCrop", 0);
    scheme->runDRS();
    ASSERT_TRUE(scheme->finishedSuccessfully());
    const FitRecord& r68 = scheme->fitRecords[UPbGeochronology::Pb206_U238];
    EXPECT_EQ(r68.fitFunction, UPbGeochronology::RunningMedian);
    EXPECT_EQ(r68.param1, 3.0);
    EXPECT_EQ(r68.startTrim, 2.5);
    // A crop of 0 is taken as a value and not as a sign that nothing was set.
    EXPECT_EQ(r68.endTrim, 0.0);
    EXPECT_EQ(scheme->fitRecords[UPbGeochronology::Pb207_U235].fitFunction, UPbGeochronology::Linear);
    // The function is saved as its enum number; RunningMedian is 5.
    EXPECT_EQ(scheme->settings().value("Pb206_U238").toMap().value("fitFunction"), QVariant(5));
}

TEST_F(UPbRunTest, DownholeFitsRecoverInjectedTrendsThroughTheCompilation)
{
    buildSession();
    auto scheme = makeScheme();
    RunRecorder rec(*scheme);
    // Stage 1 is run for its BeamSeconds and Mask channels, and for a scheme that is waiting at
    // the review, where compiling and fitting can be called one by one.
    scheme->runDRSAsync();
    ASSERT_EQ(rec.stage1, 1);
    const OstrelArray bs = channelData("BeamSeconds");
    const OstrelArray mask = channelData("Mask");

    // params lists what the fit should return, in the order of the record's param1, param2 and so
    // on; f is the same curve as a function of beam seconds.
    struct TrendCase
    {
        const char* label;
        UPbGeochronology::FitFunction type;
        std::vector<double> params;
        std::function<double(double)> f;
    };
    // The order inside a row matters. The double exponential could exchange its two terms without
    // changing the curve, but the comparison goes by position, so the faster term, 0.5, has to
    // come first.
    const TrendCase cases[] = {
        {"linear", UPbGeochronology::Linear, {-0.0004, 0.06}, [](double t) { return -0.0004 * t + 0.06; }},
        {"exponential", UPbGeochronology::Exponential, {0.0537, 0.006, 0.2},
         [](double t) { return 0.0537 + 0.006 * std::exp(-0.2 * t); }},
        {"exponential with linear", UPbGeochronology::ExponentialWithLinear, {0.39, 0.0008, 0.04, 0.3},
         [](double t) { return 0.39 + 0.0008 * t + 0.04 * std::exp(-0.3 * t); }},
        {"double exponential", UPbGeochronology::DoubleExponential, {0.05, 0.005, 0.5, 0.0025, 0.1},
         [](double t) { return 0.05 + 0.005 * std::exp(-0.5 * t) + 0.0025 * std::exp(-0.1 * t); }},
    };
    const QSharedPointer<SelectionGroup> primary = group(kPlesovice.group);
    for (const TrendCase& c : cases) {
        SCOPED_TRACE(c.label);
        OstrelArray v(bs.n_elem);
        // The trend depends on the beam seconds alone, so every spot holds the same curve and the
        // compiled mean is that curve too. In the exponential row it falls from 0.0597 at 0 s to
        // about 0.0559 at 5 s.
        for (arma::uword i = 0; i < v.n_elem; ++i) v[i] = c.f(bs[i]) * mask[i];
        auto ratio = QSharedPointer<TimeSeriesData>::create("Injected", TimeSeriesData::tsIntermediate,
                                                            Session().data()->indexTime(),
                                                            QSharedPointer<OstrelArray>::create(v));
        Session().data()->registerTimeSeries(TimeSeriesData::tsIntermediate, ratio, true);
        // Chosen before compiling and fitting, as the record's function decides which curve is
        // fitted.
        scheme->fitRecords[UPbGeochronology::Pb206_U238].fitFunction = c.type;
        // Called by name through the meta-object. The result tells whether the method was found
        // and invoked, not whether the compilation worked; that is what downholeCompiled records.
        ASSERT_TRUE(QMetaObject::invokeMethod(scheme.get(), "doDownhole", Qt::DirectConnection,
                                              Q_ARG(QSharedPointer<TimeSeriesData>, ratio),
                                              Q_ARG(QSharedPointer<SelectionGroup>, primary),
                                              Q_ARG(UPbGeochronology::FitRatio, UPbGeochronology::Pb206_U238)));
        scheme->autoDownholeFit(UPbGeochronology::Pb206_U238);
        const FitRecord& r = scheme->fitRecords[UPbGeochronology::Pb206_U238];
        // param() counts from 1, so the index is shifted. The tolerance is a thousandth of each
        // parameter: 4e-7 for the slope of -0.0004.
        for (std::size_t i = 0; i < c.params.size(); ++i)
            EXPECT_NEAR(r.param(int(i) + 1), c.params[i], 1e-3 * std::abs(c.params[i])) << "param" << i + 1;
        // The curve covers the padded mean, NaN padding included.
        EXPECT_EQ(r.fitTimes.n_elem, r.meanTimes.n_elem);
        // The padded means are NaN, but the curve is evaluated from its parameters, so it has a
        // value at every time.
        EXPECT_TRUE(r.fitValues.is_finite());
    }
    // Takes the waiting run through stage 2, so the test does not end with a run half done.
    scheme->runDRSAsync([&] { scheme->continueAfterDownholeFit(); });
}

TEST_F(UPbRunTest, CompilationFailuresAndLimitsOfTheDownholeMean)
{
    buildSession();
    auto scheme = makeScheme();
    RunRecorder rec(*scheme);
    scheme->runDRSAsync();
    ASSERT_EQ(rec.stage1, 1);
    const QSharedPointer<SelectionGroup> primary = group(kPlesovice.group);
    // Wraps the call by name for the 207/235 ratio. True again means no more than that the call
    // was made, so each use is followed by a look at the flag or the mean.
    auto downhole = [&](const QSharedPointer<TimeSeriesData>& channel) {
        return QMetaObject::invokeMethod(scheme.get(), "doDownhole", Qt::DirectConnection,
                                         Q_ARG(QSharedPointer<TimeSeriesData>, channel),
                                         Q_ARG(QSharedPointer<SelectionGroup>, primary),
                                         Q_ARG(UPbGeochronology::FitRatio, UPbGeochronology::Pb207_U235));
    };

    // "BeamSecondsMaximum" below 1 compiles up to 30 s: everything the selections hold (2.6 to 28.6
    // beam seconds); 10 compiles up to 10 s.
    scheme->setSetting("BeamSecondsMaximum", 0.5);
    ASSERT_TRUE(downhole(series("Pb207/U235")));
    // A reference into the scheme, so it shows the result of each later compilation without being
    // fetched again.
    const FitRecord& r = scheme->fitRecords[UPbGeochronology::Pb207_U235];
    EXPECT_TRUE(scheme->downholeCompiled.value(UPbGeochronology::Pb207_U235));
    // The padding carries times far beyond the compiled range, so just the times that have a
    // finite mean are considered.
    EXPECT_GT(r.meanTimes.elem(arma::find_finite(r.meanValues)).eval().max(), 28.0);
    scheme->setSetting("BeamSecondsMaximum", 10);
    ASSERT_TRUE(downhole(series("Pb207/U235")));
    EXPECT_LE(r.meanTimes.elem(arma::find_finite(r.meanValues)).eval().max(), 10.0);
    scheme->setSetting("BeamSecondsMaximum", 1);
    OvLog().clear();
    ASSERT_TRUE(downhole(series("Pb207/U235")));
    // Selections start 2 s into each spot: nothing lies within 0 – 1 s.
    EXPECT_FALSE(scheme->downholeCompiled.value(UPbGeochronology::Pb207_U235));
    const QStringList warnings = logMessages(LogEntry::Warning);
    // The log was emptied right before the call, so this is the warning of this compilation alone.
    ASSERT_EQ(warnings.size(), 1);
    // The 1 is the number of Pb207_U235 in the enum, not the maximum of 1 s set above, which
    // happens to be the same.
    EXPECT_TRUE(warnings[0].startsWith("Could not compile downhole data for 1: ")) << warnings[0].toStdString();

    // A ratio that is NaN everywhere cannot be compiled either; the automatic fit then leaves the
    // record alone.
    scheme->setSetting("BeamSecondsMaximum", 60);
    auto nan = QSharedPointer<TimeSeriesData>::create(
        "All NaN", TimeSeriesData::tsIntermediate, Session().data()->indexTime(),
        QSharedPointer<OstrelArray>::create(OstrelArray(Session().data()->indexTime()->n_elem, arma::fill::value(kNaN))));
    Session().data()->registerTimeSeries(TimeSeriesData::tsIntermediate, nan, true);
    // Removes the mean and curve of the compilations above; with them still present, the automatic
    // fit would have something to work on.
    scheme->fitRecords[UPbGeochronology::Pb207_U235].clearData();
    ASSERT_TRUE(downhole(nan));
    EXPECT_FALSE(scheme->downholeCompiled.value(UPbGeochronology::Pb207_U235));
    // Compared exactly afterwards: a fit without data must not write even a slightly different
    // parameter.
    const double before = r.param2;
    scheme->autoDownholeFit(UPbGeochronology::Pb207_U235);
    EXPECT_EQ(r.param2, before);
    EXPECT_TRUE(r.fitValues.is_empty());
    scheme->runDRSAsync([&] { scheme->continueAfterDownholeFit(); });
}

TEST_F(UPbRunTest, CountingNoiseStaysWithinThePropagatedUncertainties)
{
    // Switched on after the fixture has cleared the settings and before the run begins.
    QSettings().setValue("PythonEnabled", true);
    Options noisy;
    noisy.noise = true;
    buildSession(noisy);
    auto scheme = makeScheme();
    scheme->setPTAction(true);
    scheme->runDRS();
    ASSERT_TRUE(scheme->finishedSuccessfully());
    ResultsManager* results = Session().results();
    const QSharedPointer<SelectionGroup> temora = group(kTemora.group);

    for (const char* channel : {"Final Pb206/U238 age", "Final Pb207/U235 age"}) {
        SCOPED_TRACE(channel);
        for (const QSharedPointer<Selection>& s : temora->selections()) {
            const Result r = results->result(s, series(channel));
            // The primary's excess scatter only adds to a selection's own uncertainty.
            ASSERT_TRUE(std::isnormal(r.propagatedUncertainty()));
            // The factor just below 1 leaves room for rounding when the excess scatter adds
            // nothing and the two uncertainties are equal.
            EXPECT_GE(r.propagatedUncertainty(), r.uncertaintyAs2SE() * (1 - 1e-12));
        }
        const GroupStatsStruct g = results->groupStats(temora, series(channel), ResultsManager::None,
                                                       ResultsManager::WeightedMean, ResultsManager::TwoSEabsolute, true);
        // The weighted mean may miss the true age by no more than its own two standard errors.
        EXPECT_NEAR(g.mean, kAgeT, g.uncertainty) << "2SE " << g.uncertainty;
        // Caps the uncertainty at 2 % of the age, because a very large one would let the line
        // above pass with almost any mean.
        EXPECT_LT(g.uncertainty, 0.02 * kAgeT);
    }

    // The concordia age of Temora's selections: Wetherill ratios with 1σ uncertainties and their
    // error correlation.
    const arma::uword n = arma::uword(temora->selections().size());
    arma::vec x(n), y(n), sx(n), sy(n), rho(n);
    arma::uword i = 0;
    for (const QSharedPointer<Selection>& s : temora->selections()) {
        // x is 207Pb/235U and y is 206Pb/238U, the axes of the Wetherill diagram. The
        // uncertainties and the correlation below must follow the same order.
        const Result r75 = results->result(s, series("Final Pb207/U235"));
        const Result r68 = results->result(s, series("Final Pb206/U238"));
        x[i] = r75.value();
        // The propagated uncertainty is at the level of two standard errors, so half of it is the
        // 1σ value that the age calculation takes.
        sx[i] = r75.propagatedUncertainty() / 2;
        y[i] = r68.value();
        sy[i] = r68.propagatedUncertainty() / 2;
        rho[i] = results->associatedResult(s, "rho 206Pb/238U v 207Pb/235U").value();
        // The bounds are strict: at exactly 1 or -1 the covariance matrix of the two ratios has a
        // determinant of 0, sx²·sy²·(1 − rho²), and cannot be inverted. A NaN fails here too.
        EXPECT_GT(rho[i], -1.0);
        EXPECT_LT(rho[i], 1.0);
        // The uncertainty of a correlation is a fixed 0.001, not one worked out from the data.
        EXPECT_EQ(results->associatedResult(s, "rho 206Pb/238U v 207Pb/235U").uncertainty(), 0.001);
        const double tw = results->associatedResult(s, "rho 207Pb/206Pb v 238U/206Pb").value();
        EXPECT_TRUE(tw > -1.0 && tw < 1.0) << tw;
        ++i;
    }
    const OstrelHelpers::ConcordiaAgeData age = OstrelHelpers::calculateConcAge(x, y, sx, sy, rho, false, 0.95);
    // Fatal, since age and uncertainty mean nothing when the calculation failed; its error text is
    // shown instead.
    ASSERT_TRUE(age.valid) << age.error.toStdString();
    // The allowed distance is the uncertainty returned for the 95 % level requested above, so the
    // limit follows the noise of the session.
    EXPECT_NEAR(age.t, kAgeT, age.sigma_t) << "95 % " << age.sigma_t;

    // Baseline selections have no correlation.
    const QSharedPointer<Selection> blank = group("Baseline")->selections().first();
    // NaN rather than 0, which would read as a measured absence of correlation.
    EXPECT_TRUE(std::isnan(results->associatedResult(blank, "rho 206Pb/238U v 207Pb/235U").value()));
}
