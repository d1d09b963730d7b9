// Clearing per-selection values and refusing a run without its required channels.

#include "stepfixture.h"

#include <stdexcept>

using namespace steptest;

namespace {

// Gives each test two sample selections, S0 and S1, with the same six property keys. A test clears
// values through m_scheme and compares the keys left on both, so a call that reached only one
// selection would show.
class SelectionPropertiesTest : public StepTest
{
protected:
    void SetUp() override
    {
        // The base set-up goes first because the group below is created in the session's data.
        StepTest::SetUp();
        m_group = Session().data()->createSelectionGroup("Unknowns", SelectionGroup::sgSample);
        for (int i = 0; i < 2; ++i) {
            auto s = schemetest::addSelection(m_group, QStringLiteral("S%1").arg(i), 10.0 * i, 10.0 * i + 5);
            s->setComment("note");
            // The last digit is the loop index, so the two selections get different UUIDs.
            s->setProperty("UUID", "{6a1c2b1e-0000-4000-8000-00000000000" + QString::number(i) + "}");
            s->setProperty("Sensitivity Ca43", 1.0);
            s->setProperty("External Sensitivity Ca43", 2.0);
            s->setProperty("Internal value", 3.0);
        }
    }

    QStringList names(int i) const
    {
        // Sorting makes the comparison independent of the order in which keys() returns them;
        // expected lists must therefore be sorted too.
        QStringList keys = m_group->selections().at(i)->properties().keys();
        keys.sort();
        return keys;
    }

    // Holding the group here keeps its selections readable after a test has removed it from the
    // session.
    QSharedPointer<SelectionGroup> m_group;
};

} // namespace

TEST_F(SelectionPropertiesTest, PatternRemovesMatchingProperties)
{
    struct Case
    {
        const char* pattern;
        QStringList remaining;
    };
    const QStringList identity{"Comment", "Name", "UUID"};
    const Case cases[] = {
        // unanchored: both kinds
        {"Sensitivity.+", QStringList{"Comment", "Internal value", "Name", "UUID"}},
        {"^Sensitivity.+", QStringList{"Comment", "External Sensitivity Ca43", "Internal value", "Name", "UUID"}},
        // unbalanced parenthesis: invalid, nothing removed
        {"Sensitivity(", QStringList{"Comment", "External Sensitivity Ca43", "Internal value", "Name",
                                     "Sensitivity Ca43", "UUID"}},
        // a broad pattern removes every value but never what identifies and links the selection
        {".", identity},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        // Clearing is destructive, so every case needs a new group. Without this the second
        // pattern would start from the keys the first one left.
        SetUp();
        int emitted = 0;
        // Connected after SetUp(), so the setProperty() calls made there are not counted.
        for (const auto& s : m_group->selections())
            QObject::connect(s.data(), &Selection::propertyChanged, [&emitted] { ++emitted; });
        m_scheme->clearSelectionProperties(QRegularExpression(c.pattern));
        EXPECT_EQ(names(0), c.remaining);
        EXPECT_EQ(names(1), c.remaining);
        // Clearing is silent: no propertyChanged is expected even when values were removed.
        EXPECT_EQ(emitted, 0);
        EXPECT_EQ(m_group->selections().at(1)->name(), "S1");
    }
}

TEST_F(SelectionPropertiesTest, ListRemovesNamedProperties)
{
    // A name that no selection carries is passed over without an error, so six keys become five.
    m_scheme->clearSelectionProperties(QStringList{"Internal value", "Not carried"});
    EXPECT_EQ(names(0), (QStringList{"Comment", "External Sensitivity Ca43", "Name", "Sensitivity Ca43", "UUID"}));
    m_scheme->clearSelectionProperties(QStringList{});
    // An empty list removes nothing. The five keys are those left by the first call, read from S1
    // this time.
    EXPECT_EQ(names(1).size(), 5);
}

TEST_F(SelectionPropertiesTest, NoGroupsNothingToDo)
{
    // The group is now held by the fixture alone, so neither call may touch its six keys.
    Session().data()->removeSelectionGroup(m_group);
    m_scheme->clearSelectionProperties(QRegularExpression("."));
    m_scheme->clearSelectionProperties(QStringList{"Name"});
    EXPECT_EQ(names(0).size(), 6);
}

TEST_F(SelectionPropertiesTest, RequiredChannels)
{
    schemetest::addInput("Ca43", schemetest::kT0 + OstrelArray{0, 1}, OstrelArray{1, 1});
    auto temp = QSharedPointer<TimeSeriesData>::create("Scratch", TimeSeriesData::tsTemp,
                                                       QSharedPointer<OstrelArray>::create(2),
                                                       QSharedPointer<OstrelArray>::create(2));
    // Scratch is in the session but as a temporary series, which the last case expects not to
    // count as a channel.
    Session().data()->registerTimeSeries(TimeSeriesData::tsTemp, temp, true);

    struct Case
    {
        QStringList names;
        const char* error; // null: passes
    };
    // Only the first missing name in list order is reported: Sr88, not Ba137. The match is case
    // sensitive, so ca43 does not find Ca43.
    const Case cases[] = {
        {{}, nullptr},
        {{"Ca43"}, nullptr},
        {{"Ca43", "Sr88", "Ba137"}, "Required channel not found: Sr88"},
        {{"ca43"}, "Required channel not found: ca43"},
        {{"Scratch"}, "Required channel not found: Scratch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names.join(",").toStdString());
        if (!c.error) {
            EXPECT_NO_THROW(m_scheme->abortIfMissingChannels(c.names));
            continue;
        }
        try {
            m_scheme->abortIfMissingChannels(c.names);
            // Reached only if the call returned normally; without it a missing exception would go
            // unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
    }
}

namespace {

// A scheme that needs a channel the session does not have.
class NeedyScheme : public DataReductionScheme
{
public:
    NeedyScheme() : DataReductionScheme(QStringLiteral("Needy")) {}
    QWidget* settingsWidget() override { return nullptr; }
    QWidget* PTsettingsWidget() override { return nullptr; }
    // Keeps the exception instead of letting it escape, so that the flag is set and finished() is
    // emitted on failure as well.
    void runDRS() override
    {
        std::exception_ptr error;
        try {
            abortIfMissingChannels({"U238"});
            // A throw from the check jumps over this line, so the flag tells whether the run went
            // on.
            ranPastCheck = true;
        } catch (...) {
            error = std::current_exception();
        }
        checkExceptions(error);
        // Set before finished() is emitted, so a receiver can already read the outcome. A null
        // exception pointer counts as success.
        setFinishedSuccessfully(!error);
        emit finished();
    }
    bool ranPastCheck = false;
};

} // namespace

TEST_F(SelectionPropertiesTest, RunStopsWithAClearMessageWhenAChannelIsMissing)
{
    QSettings().setValue("DRS/CheckSelectionsBeforeCrunch", false);
    NeedyScheme scheme;
    // The checks below follow directly, with no event processing in between, so they need the run
    // to have ended when this returns.
    scheme.runDRSAsync();
    EXPECT_FALSE(scheme.ranPastCheck);
    EXPECT_FALSE(scheme.finishedSuccessfully());
    EXPECT_EQ(schemetest::logMessages(LogEntry::Error),
              QStringList{"The Needy DRS ended with the following error message: Required channel not found: U238"});
}
