// Bad settings and data: each refused run reports its reason once ("Error: …" and one error entry),
// leaves the success flag false and emits finished() once; a warning lets the run go on. No channel
// of a run ever leaves the index time's length.

#include "kronviasession.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace kronviatest;

namespace {

struct BadCase
{
    const char* name;
    Options options;
    QStringList without91500;
    std::function<void(KronviaUComPbine&)> settings;
    const char* error;             // part of the reported error; null: the run succeeds
    const char* warning = nullptr; // part of a warning the run must log
};

Options with(std::function<void(Options&)> f)
{
    Options o;
    f(o);
    return o;
}

TEST(KronviaBadInput, RunsReportTheirReasonOnce)
{
    QSettings().clear();
    const auto set = [](const char* key, QVariant value) {
        return [key, value](KronviaUComPbine& s) { s.setSetting(key, value); };
    };
    const auto none = [](KronviaUComPbine&) {};
    const BadCase cases[] = {
        {"no 206",
         with([](Options& o) { o.pb206Mass = 206.3; }),
         {},
         none,
         "A required channel (one or more of 206, 207, 238) is missing."},
        {"235 mode without 235",
         with([](Options& o) { o.u235 = false; }),
         {},
         set("UIsotopeMode", "235 only"),
         "U isotope selection indicates mass 235, but a channel matching mass 235 was not found."},
        {"204 method without 204",
         with([](Options& o) { o.pb204 = false; }),
         {},
         set("CommonPbMethod", "²⁰⁴Pb"),
         "Common Pb method requires 204Pb, but a channel matching mass 204 was not found."},
        {"208 no Th without 204",
         with([](Options& o) { o.pb204 = false; }),
         {},
         set("CommonPbMethod", "²⁰⁸Pb (no Th)"),
         "Common Pb method requires 204Pb"},
        // The channel and the method are named, not the failed look-up of a count-rate channel.
        {"208 method without Th232",
         with([](Options& o) { o.th232 = false; }),
         {},
         set("CommonPbMethod", "²⁰⁸Pb"),
         "The common-Pb method ²⁰⁸Pb needs a Th232 channel, and no input channel of mass 232 was found."},
        {"208 no Th method without Th232",
         with([](Options& o) { o.th232 = false; }),
         {},
         set("CommonPbMethod", "²⁰⁸Pb (no Th)"),
         "The common-Pb method ²⁰⁸Pb (no Th) needs a Th232 channel, and no input channel of mass 232 was "
         "found."},
        {"reference material absent", Options(), {}, set("ReferenceMaterial", "Nope"), "Nope"},
        {"no 207Pb/206Pb for the 207 method", Options(), {"207Pb/206Pb"}, none, "207Pb/206Pb"},
        {"no composition in the file",
         Options(),
         {"c207Pb/206Pb"},
         none,
         "Couldn't get common Pb ratios from reference material file."},
        {"model without Age",
         Options(),
         {"Age"},
         [](KronviaUComPbine& s) { s.setSetting("UseStaceyKramers", true); },
         "Age"},
        {"factor abc",
         Options(),
         {},
         [](KronviaUComPbine& s) {
             s.setSetting("PbPbReferenceMaterial", "Factor");
             s.setSetting("PbPbReferenceValue", "abc");
         },
         "The setting \"PbPbReferenceValue\" is \"abc\", which is no number."},
        {"factor 0",
         Options(),
         {},
         [](KronviaUComPbine& s) {
             s.setSetting("PbPbReferenceMaterial", "Factor");
             s.setSetting("PbPbReferenceValue", 0);
         },
         "The setting \"PbPbReferenceValue\" is \"0\", which is outside its range (above 0 and at most "
         "100)."},
        {"factor -1",
         Options(),
         {},
         [](KronviaUComPbine& s) {
             s.setSetting("PbPbReferenceMaterial", "Factor");
             s.setSetting("PbPbReferenceValue", -1);
         },
         "The setting \"PbPbReferenceValue\" is \"-1\", which is outside its range (above 0 and at most "
         "100)."},
        // A Pb-Pb reference that names no reference material of the session is named, not passed over.
        {"Pb-Pb reference absent",
         Options(),
         {},
         set("PbPbReferenceMaterial", "Nope"),
         "the setting \"PbPbReferenceMaterial\" names the reference material \"Nope\", which the session "
         "does not hold."},
        {"two channels at 207", with([](Options& o) { o.duplicate207 = true; }), {}, none, nullptr},
        {"text for the beam-seconds maximum",
         Options(),
         {},
         set("BeamSecondsMaximum", "abc"),
         "The setting \"BeamSecondsMaximum\" is \"abc\", which is no number."},
        {"unknown common-Pb method",
         Options(),
         {},
         set("CommonPbMethod", "Pb205"),
         "The setting \"CommonPbMethod\" is \"Pb205\", which is none of its choices"},
        {"no 206Pb/238U", Options(), {"206Pb/238U"}, none, "206Pb/238U", "has no \"206Pb/238U\" value"},
        {"no U ppm", Options(), {"U"}, none, nullptr, "Couldn't calculate U concentration"},
        {"208 method without an accepted Th/U",
         Options(),
         {"U", "Th"},
         set("CommonPbMethod", "²⁰⁸Pb"),
         nullptr,
         "has no accepted Th/U (\"232Th/238U\", or \"U\" and \"Th\"): its Th/U count-rate ratio is taken as "
         "its "
         "atomic 232Th/238U."},
        {"208 method without thorium",
         Options(),
         {},
         set("CommonPbMethod", "²⁰⁸Pb (no Th)"),
         nullptr,
         "²⁰⁸Pb/²³²Th cannot be calibrated on it"},
        {"207 method, file without common 208Pb",
         Options(),
         {"C208Pb/204Pb", "Age"},
         none,
         nullptr,
         "its 208Pb keeps its common lead"},
        {"no Pb ppm", Options(), {"Pb"}, none, nullptr, "Couldn't calculate Pb concentration"},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        buildSession(c.options, c.without91500);
        auto scheme = std::make_unique<KronviaUComPbine>();
        configure(*scheme);
        c.settings(*scheme);
        RunRecorder rec(*scheme);
        scheme->setPTAction(true);
        scheme->runDRS();
        EXPECT_EQ(rec.finished, 1);
        const QStringList errors = logMessages(LogEntry::Error);
        if (c.error) {
            EXPECT_FALSE(scheme->finishedSuccessfully());
            ASSERT_EQ(errors.size(), 1) << errors.join("\n").toStdString();
            EXPECT_TRUE(errors.first().contains(QString::fromUtf8(c.error))) << errors.first().toStdString();
            EXPECT_TRUE(rec.messages.join("\n").contains("Error: ")) << rec.messages.join("|").toStdString();
        } else {
            EXPECT_TRUE(scheme->finishedSuccessfully()) << errors.join("\n").toStdString();
            EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
        }
        if (c.warning) {
            EXPECT_TRUE(logMessages(LogEntry::Warning).join("\n").contains(QString::fromUtf8(c.warning)))
                << logMessages(LogEntry::Warning).join("\n").toStdString();
        }
        if (const QSharedPointer<OstrelArray> index = Session().data()->indexTime()) {
            for (const QSharedPointer<TimeSeriesData>& ch :
                 Session().data()->timeSeriesList(TimeSeriesData::tsIntermediate | TimeSeriesData::tsOutput,
                                                  {{"DRS", "Kronvia UComPbine"}})) {
                EXPECT_EQ(ch->data()->n_elem, index->n_elem) << ch->name().toStdString();
            }
        }
    }
}

TEST(KronviaBadInput, ModelAgeBeyondFiveGaIsRefused)
{
    QSettings().clear();
    buildSession(Options(), {"Age"});
    Session().RMs()->referenceMaterial("Z_91500")->addResult("Age", 6000.0, 1.0, Result::Ma);
    for (const char* method : {"²⁰⁴Pb", "²⁰⁷Pb", "²⁰⁸Pb"}) {
        SCOPED_TRACE(method);
        OvLog().clear();
        KronviaUComPbine scheme;
        configure(scheme);
        scheme.setSetting("CommonPbMethod", QString::fromUtf8(method));
        scheme.setSetting("UseStaceyKramers", true);
        RunRecorder rec(scheme);
        scheme.setPTAction(true);
        scheme.runDRS();
        EXPECT_FALSE(scheme.finishedSuccessfully());
        EXPECT_EQ(rec.finished, 1);
        ASSERT_EQ(logMessages(LogEntry::Error).size(), 1);
        EXPECT_TRUE(logMessages(LogEntry::Error).first().contains("lies outside the Stacey-Kramers model"));
    }
}

TEST(KronviaBadInput, FewPrimarySelectionsWarnAndTheRunGoesOn)
{
    QSettings().clear();
    buildSession();
    const QSharedPointer<SelectionGroup> primary = group(k91500.group);
    primary->removeSelections(primary->selections().mid(5));
    ASSERT_EQ(primary->count(), 5);
    KronviaUComPbine scheme;
    configure(scheme);
    RunRecorder rec(scheme);
    scheme.setPTAction(true);
    scheme.runDRS();
    EXPECT_EQ(rec.finished, 1);
    EXPECT_TRUE(scheme.finishedSuccessfully()) << logMessages(LogEntry::Error).join("\n").toStdString();
    EXPECT_TRUE(logMessages(LogEntry::Warning).join("\n").contains("Propagate errors failed because"))
        << logMessages(LogEntry::Warning).join("\n").toStdString();
    EXPECT_TRUE(Session().data()->timeSeriesExists("Final Pb206/U238 age"));
}

TEST(KronviaBadInput, ZeroCountRatesEndTheRunWithoutACrash)
{
    QSettings().clear();
    Options zero;
    zero.scale = 0.0;
    buildSession(zero);
    KronviaUComPbine scheme;
    configure(scheme);
    RunRecorder rec(scheme);
    scheme.setPTAction(true);
    scheme.runDRS();
    // Beam seconds by a cutoff find no ablation, or the compilations fail: either way one
    // finished() and a report, never a crash.
    EXPECT_EQ(rec.finished, 1);
    EXPECT_FALSE(logMessages(LogEntry::Error).isEmpty() && logMessages(LogEntry::Warning).isEmpty());
}

} // namespace
