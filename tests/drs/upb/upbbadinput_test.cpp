// Bad settings, channels, reference materials and selections: a run ends with its one error message
// (and one finished()), or logs its warning and goes on; it never crashes or makes a channel off the
// index time.

#include "upbsession.h"

#include "resultsmanager/resultsmanager.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

using namespace upbtest;

namespace {

// The group is looked up by name on each call, so a setup or check gets the one belonging to the
// session built for its own case.
QSharedPointer<SelectionGroup> primaryGroup()
{
    return Session().data()->selectionGroup(QString::fromUtf8(kPlesovice.group));
}

// Swaps the primary for a copy of itself that lacks the named results; its selection group stays
// as it is. Called before a run it affects the whole run, and called between the stages it affects
// stage 2 alone.
void replacePrimary(const QStringList& without)
{
    // The old material goes first, since two materials of one name are an error of their own, as
    // the case "reference material doubled" shows.
    Session().RMs()->removeReferenceMaterial(QString::fromUtf8(kPlesovice.group));
    addMaterial("plesovice.json", without);
}

// One row of the table. The loop builds the session, applies setup, runs the scheme, compares
// error and warnings, and calls check last. Setup and check may be left empty, and the loop tests
// each before calling it, because calling an empty std::function throws.
struct BadInputCase
{
    const char* label;
    // An empty initialiser here keeps the default options, so the fault of such a row comes from
    // setup alone.
    Options session;
    // Applied after configure(), so it can override what that has set, and before the recorder is
    // attached, so only the run itself is recorded.
    std::function<void(UPbGeochronology&)> setup;
    // Empty: the run succeeds.
    QString error;
    // Texts that begin warnings of the run.
    QStringList warnings;
    // Receives the scheme while it still exists, so it can look at fit records and channel names
    // as well as at the session.
    std::function<void(UPbGeochronology&)> check;
};

// Taking a pointer to member lets one helper switch off whichever channel a row names:
// without(&Options::u235) gives the default options with u235 false.
Options without(bool Options::*member)
{
    Options o;
    o.*member = false;
    return o;
}

} // namespace

TEST(UPbBadInput, EachCaseEndsWithItsMessageOrItsWarning)
{
    Options pb206Far;
    // The mass lies 0.3 from 206, outside the 0.2 within which a channel is accepted, so the run
    // finds no 206 although a lead channel exists.
    pb206Far.pb206Mass = 206.3;
    Options twoAt206;
    // At 206.05 the extra channel is also within 0.2 of 206. The scheme has to settle on the one
    // at the nominal mass, which the check reads from channelNames.
    twoAt206.extra = {{"Pb206 bis", 206.05, 1000.0}};

    // The placeholder takes the name of the missing result, so noResult.arg("U") is the text for a
    // primary without a uranium value. As an error it stands alone; in the concentration warnings
    // it follows a prefix.
    const QString noResult = QStringLiteral("There is no result named \"%1\" for reference material Plešovice.");
    const QString refused =
        QStringLiteral("The scheme \"U-Pb Geochronology\" cannot run with its settings: ");
    const BadInputCase cases[] = {
        // Settings the declarations refuse end a run called directly before it changes anything, naming
        // them (the template's and the scheme page's runs refuse them before they call it).
        {"l238 not a number",
         {},
         [](UPbGeochronology& s) { s.setSetting("l238", "abc"); },
         refused + "The setting \"l238\" is \"abc\", which is no number.",
         {},
         [](UPbGeochronology&) { EXPECT_FALSE(Session().data()->timeSeriesExists("Pb206/U238")); }},
        {"l238 zero",
         {},
         [](UPbGeochronology& s) { s.setSetting("l238", 0); },
         refused + "The setting \"l238\" is \"0\", which is outside its range (above 0 and at most 1e-08 per "
                   "year).",
         {},
         {}},
        {"unknown uranium mode",
         {},
         [](UPbGeochronology& s) { s.setSetting("UIsotopeMode", 5); },
         refused + "The setting \"UIsotopeMode\" is \"5\", which is none of its choices (\"238 only\", \"235 "
                   "only\", "
                   "\"235 when 238 high\", \"238 when 235 low\", \"235 and 238\").",
         {},
         {}},
        {"stored fits of unknown type and bad text",
         {},
         [](UPbGeochronology& s) {
             // The functions are numbered 0 to 6, so 9 is one that no fit has. The second setting
             // is wrong in another way, and the one expected message names both, so checking must
             // not stop at the first refusal.
             s.setSetting("Pb206_U238", QVariantMap{{"fitFunction", 9}, {"autoFit", true}});
             s.setSetting("Pb207_U235", QVariantMap{{"fitFunction", "abc"}});
         },
         refused +
             "The setting \"Pb206_U238/fitFunction\" is \"9\", which is outside its range (from 0 to 6); the "
             "setting \"Pb207_U235/fitFunction\" is \"abc\", which is no whole number.",
         {},
         {}},
        // A stored fit record that leaves members out takes the new record's for them.
        {"stored fits with missing keys",
         {},
         [](UPbGeochronology& s) {
             // Function 0 is Linear. With defaultFitFunction false the stored type holds against
             // DefaultFitType, and the absent autoFit has to come out true, as in a new record.
             s.setSetting("Pb206_U238", QVariantMap{{"fitFunction", 0}, {"defaultFitFunction", false}});
             s.setSetting("Pb208_Th232", QVariantMap());
         },
         {},
         {},
         [](UPbGeochronology& s) {
             EXPECT_EQ(s.fitRecords[UPbGeochronology::Pb206_U238].fitFunction, UPbGeochronology::Linear);
             EXPECT_TRUE(s.fitRecords[UPbGeochronology::Pb206_U238].autoFit);
             // More than 1000 finite points show that the incomplete record led to a usable curve,
             // since a failed fit would leave the corrected channel without values.
             EXPECT_GT(arma::find_finite(channelData("DC Pb206/U238")).eval().n_elem, 1000u);
             EXPECT_EQ(s.fitRecords[UPbGeochronology::Pb208_Th232].fitFunction,
                       UPbGeochronology::Exponential);
         }},
        {"no 206 within 0.2",
         pb206Far,
         {},
         "A required channel (one or more of 206, 207, 238) is missing.",
         {},
         {}},
        {"two channels near 206",
         twoAt206,
         {},
         {},
         {},
         [](UPbGeochronology& s) { EXPECT_EQ(s.channelNames.value("Pb206"), "Pb206"); }},
        {"no 235 under a 235 mode",
         without(&Options::u235),
         [](UPbGeochronology& s) { s.setSetting("UIsotopeMode", "235 when 238 high"); },
         "U isotope selection indicates mass 235, but a channel matching mass 235 was not found.",
         {},
         [](UPbGeochronology&) {
             // The absent channel by itself is logged as information. It becomes an error through
             // the mode, which needs mass 235; the next row has the same session under the default
             // mode and succeeds.
             EXPECT_TRUE(logMessages(LogEntry::Info).contains("U-Pb Geochron DRS could not find U235."));
         }},
        {"no 235 under the default mode", without(&Options::u235), {}, {}, {}, {}},
        {"no 208",
         without(&Options::pb208),
         {},
         {},
         {"Couldn't calculate Pb concentration: No Pb208 count-rate channel: the run found no input channel "
          "of mass "
          "208."},
         [](UPbGeochronology& s) {
             // Without mass 208 the third ratio is switched off for the run, and channels that
             // need no lead, such as U/Th, are still made.
             EXPECT_FALSE(s.calculatePb208Th232);
             EXPECT_FALSE(Session().data()->timeSeriesExists("Pb208/Pb206"));
             EXPECT_TRUE(Session().data()->timeSeriesExists("Final U/Th"));
         }},
        {"reference material absent",
         {},
         [](UPbGeochronology& s) { s.setSetting("ReferenceMaterial", "Nope"); },
         refused + "the setting \"ReferenceMaterial\" names the reference material \"Nope\", which the "
                   "session does not "
                   "hold.",
         {},
         {}},
        {"reference material doubled",
         {},
         [](UPbGeochronology&) { addMaterial("plesovice.json", {}, QString(), false); },
         "[ReferenceMaterialManager::referenceMaterial] found more than one reference material named "
         "Plešovice",
         {},
         {}},
        {"reference material without its group",
         {},
         [](UPbGeochronology& s) {
             // The same material is added under a name that no selection group bears. The name
             // therefore passes as a reference material and is refused for its missing group.
             addMaterial("plesovice.json", {}, "Orphan");
             s.setSetting("ReferenceMaterial", "Orphan");
         },
         refused + "the setting \"ReferenceMaterial\" names the selection group \"Orphan\", which the "
                   "session does not "
                   "hold.",
         {},
         [](UPbGeochronology&) { EXPECT_FALSE(Session().data()->timeSeriesExists("Pb206/U238 age")); }},
        {"reference material without 206Pb/238U",
         {},
         [](UPbGeochronology&) { replacePrimary({"206Pb/238U"}); },
         noResult.arg("206Pb/238U"),
         {"Could not get reference material value for Pb206/U238"},
         [](UPbGeochronology& s) {
             // These three place the failure: the 207/206 ratio was still normalised, while
             // neither the ratio lacking its reference value nor the uranium concentration was
             // made.
             EXPECT_FALSE(Session().data()->timeSeriesExists("Final Pb206/U238"));
             EXPECT_TRUE(Session().data()->timeSeriesExists("Final Pb207/Pb206"));
             EXPECT_FALSE(Session().data()->timeSeriesExists("Approx_U_PPM"));
             // The fit records are saved all the same.
             EXPECT_EQ(s.settings().value("Pb206_U238").toMap().size(), 10);
         }},
        {"reference material without 207Pb/206Pb",
         {},
         [](UPbGeochronology&) { replacePrimary({"207Pb/206Pb"}); },
         noResult.arg("207Pb/206Pb"),
         {},
         [](UPbGeochronology&) {
             // The mirror image of the row before: here 206/238 is normalised and 207/206 is not,
             // so one missing value does not take the other ratio with it.
             EXPECT_TRUE(Session().data()->timeSeriesExists("Final Pb206/U238"));
             EXPECT_FALSE(Session().data()->timeSeriesExists("Final Pb207/Pb206"));
         }},
        {"reference material without concentrations",
         {},
         [](UPbGeochronology&) {
             // All three concentrations are missing, yet the run succeeds with one warning for
             // each and one for U/Th, which names U, the first value it lacks.
             replacePrimary({"U", "Th", "Pb"});
         },
         {},
         {"Couldn't calculate U/Th: " + noResult.arg("U"),
          "Couldn't calculate U concentration: " + noResult.arg("U"),
          "Couldn't calculate Th concentration: " + noResult.arg("Th"),
          "Couldn't calculate Pb concentration: " + noResult.arg("Pb")},
         [](UPbGeochronology&) {
             // The raw ratio needs no reference value, so it remains; the final one would need the
             // primary's U and Th.
             EXPECT_TRUE(Session().data()->timeSeriesExists("Raw U/Th"));
             EXPECT_FALSE(Session().data()->timeSeriesExists("Final U/Th"));
         }},
        {"group of linked selections only",
         {},
         [](UPbGeochronology&) {
             // Every selection of the primary joined, two by two, into linked selections, and only
             // those left in the group: no down-hole signal, no compilation.
             const QSharedPointer<SelectionGroup> g = primaryGroup();
             // The list is a copy taken before any linking, so it goes on holding just the
             // original selections while the group changes.
             const QList<QSharedPointer<Selection>> spots = g->selections();
             // Pairs are (0, 1), (2, 3) and so on. The bound i + 1 keeps the partner inside the
             // list; with an odd count the last selection stays unpaired and is removed with the
             // others below.
             for (int i = 0; i + 1 < spots.size(); i += 2)
                 spots[i]->link(spots[i + 1]);
             // The originals are removed after the linking, which needs them; what remains in the
             // group are the linked selections.
             g->removeSelections(spots);
             // A fatal assertion in a lambda leaves just the lambda, so a failure here is reported
             // and the run still follows.
             for (const QSharedPointer<Selection>& s : g->selections())
                 ASSERT_TRUE(s->isLinked());
         },
         {},
         {"Could not compile downhole data for 0: "},
         [](UPbGeochronology& s) {
             // Linked selections contribute no down-hole signal, so the record has no entries and
             // the ratio is not flagged as compiled, yet the run carries on to its end.
             EXPECT_TRUE(s.fitRecords[UPbGeochronology::Pb206_U238].selectionData.isEmpty());
             EXPECT_FALSE(s.downholeCompiled.value(UPbGeochronology::Pb206_U238));
         }},
        {"fewer than 8 selections",
         {},
         [](UPbGeochronology&) {
             const QSharedPointer<SelectionGroup> g = primaryGroup();
             // mid(5) is everything from the sixth selection on, which leaves the five that the
             // warning counts.
             g->removeSelections(g->selections().mid(5));
         },
         {},
         {"Propagate errors failed because there are too few selections (5) in group Plešovice"},
         {}},
        {"zero, negative and NaN count rates",
         {},
         [](UPbGeochronology&) {
             for (const char* name : {"U238", "Pb206", "Pb207"}) {
                 OstrelArray& v = *Session().data()->timeSeries(name)->data();
                 // Rounding matters: a quotient that comes out a hair below a whole number would
                 // be cut to the sample before it. The sample chosen lies 10 s into a spot, where
                 // the beam is on.
                 const arma::uword i = arma::uword(std::llround((spotStart(2) + 10.0) / kStep));
                 // Three neighbouring samples give a division by 0, a negative ratio and a NaN.
                 // The series is changed in place before the run, and neither an error nor a
                 // particular warning is expected.
                 v[i] = 0.0;
                 v[i + 1] = -5.0;
                 v[i + 2] = std::nan("");
             }
         },
         {},
         {},
         {}},
        {"beam seconds all 0",
         {},
         [](UPbGeochronology& s) { s.setSetting("BeamSecondsSensitivity", 1e12); },
         {},
         {"Could not compile downhole data for 0: ", "Could not compile downhole data for 1: ",
          "Could not compile downhole data for 2: "},
         {}},
    };

    // The last row raises the beam-seconds sensitivity far beyond the signal, so none of the three
    // ratios compiles; the number in each of its warnings is the ratio's enum value, 0 to 2.
    for (const BadInputCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Settings outlive a scheme, so they are cleared to keep one row from influencing the
        // next.
        QSettings().clear();
        buildSession(c.session);
        auto scheme = std::make_unique<UPbGeochronology>();
        configure(*scheme);
        if (c.setup) c.setup(*scheme);
        RunRecorder rec(*scheme);
        // With this flag runDRS goes through both stages in one call instead of stopping for the
        // review of the fits.
        scheme->setPTAction(true);
        scheme->runDRS();

        EXPECT_EQ(rec.finished, 1);
        // Fatal, because last() below needs a list that is not empty; it ends the whole test,
        // later rows included.
        ASSERT_FALSE(rec.messages.isEmpty());
        const QStringList errors = logMessages(LogEntry::Error);
        if (c.error.isEmpty()) {
            EXPECT_TRUE(scheme->finishedSuccessfully()) << rec.messages.last().toStdString();
            EXPECT_EQ(rec.messages.last(), "Finished!");
            EXPECT_EQ(rec.stage2, 1);
        } else {
            EXPECT_FALSE(scheme->finishedSuccessfully());
            EXPECT_EQ(rec.messages.last(), "Error: " + c.error);
            // count() compares entire strings, so the log must hold the exact text once; a failure
            // logged at two levels would show as 2.
            EXPECT_EQ(errors.count("The U-Pb Geochronology DRS ended with the following error message: " + c.error), 1)
                << errors.join("\n").toStdString();
            EXPECT_EQ(rec.stage2, 0);
        }
        const QStringList warnings = logMessages(LogEntry::Warning);
        // The expected texts are beginnings, because some warnings end in the text of an
        // underlying error. Further warnings are allowed.
        for (const QString& w : c.warnings) {
            bool found = false;
            for (const QString& m : warnings) found = found || m.startsWith(w);
            EXPECT_TRUE(found) << w.toStdString() << "\nwarnings:\n" << warnings.join("\n").toStdString();
        }
        // Checked after failed runs too: channels made before the error must also have one value
        // for each index time.
        const QSharedPointer<OstrelArray> index = Session().data()->indexTime();
        for (const QSharedPointer<TimeSeriesData>& ch :
             Session().data()->timeSeriesList(TimeSeriesData::tsIntermediate | TimeSeriesData::tsOutput,
                                              {{"DRS", "U-Pb Geochronology"}}))
            EXPECT_EQ(ch->data()->n_elem, index->n_elem) << ch->name().toStdString();
        if (c.check) c.check(*scheme);
    }
}

TEST(UPbBadInput, InteractiveStageTwoFailureIsTheLastWord)
{
    // Stage 2 started by the review on a primary without 207Pb/206Pb: the error stays the run's last
    // message, the flag says failure, one finished(), and the fits are saved.
    QSettings().clear();
    buildSession();
    auto scheme = std::make_unique<UPbGeochronology>();
    configure(*scheme);
    RunRecorder rec(*scheme);
    // With the settings cleared the run stays on the calling thread, so its counters can be read
    // as soon as the call returns.
    scheme->runDRSAsync();
    ASSERT_EQ(rec.stage1, 1);
    // Stopping for the review counts as success. The flag is therefore true here, and the false
    // further down must come from stage 2.
    EXPECT_TRUE(scheme->finishedSuccessfully());
    // Exchanged between the stages, so stage 1 still had the complete material and the failure
    // falls into the continuation.
    replacePrimary({"207Pb/206Pb"});
    scheme->runDRSAsync([&] { scheme->continueAfterDownholeFit(); });
    EXPECT_EQ(rec.finished, 1);
    EXPECT_FALSE(scheme->finishedSuccessfully());
    EXPECT_TRUE(rec.messages.last().startsWith("Error: There is no result named \"207Pb/206Pb\""));
    EXPECT_FALSE(rec.messages.contains("Finished!"));
    // Progress reaches 100 after a failure as well, and the task is taken off the list, so nothing
    // appears to be still running.
    EXPECT_EQ(rec.progress.last(), 100.0);
    EXPECT_TRUE(scheme->settings().contains("Pb207_U235"));
    EXPECT_TRUE(Session().tasksList().isEmpty());

    // A failed stage 1 emits finished() once and reports the failure once.
    OvLog().clear();
    // A fresh recorder starts its counts at 0, and the log was cleared just before, so what
    // follows counts this second run alone.
    RunRecorder again(*scheme);
    scheme->setSetting("ReferenceMaterial", "Nope");
    scheme->runDRSAsync();
    EXPECT_EQ(again.finished, 1);
    EXPECT_EQ(again.stage1, 0);
    EXPECT_FALSE(scheme->finishedSuccessfully());
    EXPECT_EQ(logMessages(LogEntry::Error).size(), 1);
}
