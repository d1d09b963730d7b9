/*
 * Checks which channels, groups and selections an exporter picks from the session according to its
 * config, and how it sorts the selections. The fixture opens a new session for each test and fills
 * it with channels and groups of known names, kinds and times. A test writes options into the
 * exporter's config, calls one of the list methods and compares the names, joined with blanks.
 * Each row of a table runs as a test of its own on a new fixture, so no option carries over. The
 * last test repeats some choices with a translator installed.
 */
#include "datamanager/datamanager.h"
#include "exporter/abstractexporter.h"
#include "sessionmanager.h"
#include "testenv.h"

#include <QCoreApplication>
#include <QTranslator>

#include <gtest/gtest.h>

namespace {

// The least that makes the abstract class usable: these tests ask it for lists and do not run an
// export.
class NullExporter : public AbstractExporter
{
public:
    void exportData() override { emit finished(); }
};

// One array serves as both times and data, since the tests look at names and types only.
QSharedPointer<TimeSeriesData> channel(const QString& name, TimeSeriesData::TimeSeriesType type)
{
    auto t = QSharedPointer<OstrelArray>::create(OstrelArray{0.0, 1.0});
    auto c = QSharedPointer<TimeSeriesData>::create(name, type, t, t);
    Session().data()->registerTimeSeries(type, c, true);
    return c;
}

// Every selection lasts 10 s, so the start alone decides its place in time.
QSharedPointer<Selection> selection(const QSharedPointer<SelectionGroup>& group, const QString& name,
                                    double start)
{
    auto s = QSharedPointer<Selection>::create(group, start, start + 10.0);
    s->setName(name);
    group->addSelection(s);
    return s;
}

// A session with a channel of every kind and groups of every kind. Selection names do not follow
// group or time order, so that each sort key gives its own order.
class ExporterChoiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Starts from an empty session, or channels and groups of an earlier test would join the
        // lists. A fatal failure here keeps the test body from running.
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
        channel("Ca43", TimeSeriesData::tsInput);
        channel("Sr88", TimeSeriesData::tsInput);
        channel("Ca43_CPS", TimeSeriesData::tsIntermediate);
        channel("Sr_ppm", TimeSeriesData::tsOutput);
        channel("Ca43_Baseline", TimeSeriesData::tsSpline);
        channel("tmp", TimeSeriesData::tsTemp);

        DataManager* data = Session().data();
        // The order of these four calls is the order in which the groups are exported, whatever
        // the order of the words in an option. Moving one changes the expected texts below.
        auto zircon = data->createSelectionGroup("Zircon", SelectionGroup::sgSample);
        auto nist = data->createSelectionGroup("G_NIST612", SelectionGroup::sgReferenceMaterial);
        auto baseline = data->createSelectionGroup("Baseline", SelectionGroup::sgBaseline);
        auto apatite = data->createSelectionGroup("Apatite", SelectionGroup::sgSample);
        selection(zircon, "B", 100.0);
        selection(zircon, "A", 300.0);
        selection(nist, "D", 50.0);
        selection(nist, "C", 200.0);
        selection(baseline, "BL", 0.0);
        selection(apatite, "E", 150.0);
    }

    // Reads the whole config, changes one key and sets it back, so options set earlier stay and an
    // existing key is replaced.
    void setOption(const QString& key, const QVariant& value)
    {
        ExportConfig config = m_exporter.config();
        config.config.insert(key, value);
        m_exporter.setConfig(config);
    }

    // Returned as std::string, which GoogleTest prints readably when a comparison fails. An empty
    // list gives an empty text, as the row without a match expects.
    std::string channels()
    {
        QStringList names;
        for (const auto& c : m_exporter.listOfChannelsToExport())
            names << c->name();
        return names.join(' ').toStdString();
    }
    std::string groups()
    {
        QStringList names;
        for (const auto& g : m_exporter.listOfGroupsToExport())
            names << g->name();
        return names.join(' ').toStdString();
    }
    static std::string names(const QList<QSharedPointer<Selection>>& selections)
    {
        QStringList result;
        for (const auto& s : selections)
            result << s->name();
        return result.join(' ').toStdString();
    }

    NullExporter m_exporter;
};

// An absent key and an empty text are separate rows, although both give the default list.
struct ChoiceCase
{
    const char* option; // nullptr: the key is absent
    const char* expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ChoiceCase. A null option must not be streamed as a C string, hence the other text.
void PrintTo(const ChoiceCase& c, std::ostream* os)
{
    *os << (c.option ? c.option : "(absent)");
}

// A class for each option, because a table is instantiated for one fixture class: channel rows
// must not run through the group test.
class ChannelChoiceTest : public ExporterChoiceTest, public ::testing::WithParamInterface<ChoiceCase>
{
};
class GroupChoiceTest : public ExporterChoiceTest, public ::testing::WithParamInterface<ChoiceCase>
{
};

} // namespace

TEST_P(ChannelChoiceTest, ChannelsNamedByTheOption)
{
    if (GetParam().option) setOption("channels", QString::fromUtf8(GetParam().option));
    EXPECT_EQ(channels(), GetParam().expected);
}

// An empty first entry acts like an empty option: ";Sr88" gives all six channels, not Sr88 alone.
// Categories and names add up, so "Inputs;Sr_ppm" gives both inputs and one output. Words are
// case-sensitive, and an option that matches nothing gives an empty list, not the default:
// "inputs;Nope" selects no channel.
INSTANTIATE_TEST_SUITE_P(
    Options, ChannelChoiceTest,
    ::testing::Values(ChoiceCase{nullptr, "Ca43 Sr88 Ca43_CPS Sr_ppm Ca43_Baseline tmp"},
                      ChoiceCase{"", "Ca43 Sr88 Ca43_CPS Sr_ppm Ca43_Baseline tmp"},
                      ChoiceCase{";Sr88", "Ca43 Sr88 Ca43_CPS Sr_ppm Ca43_Baseline tmp"},
                      ChoiceCase{"Sr88;All", "Ca43 Sr88 Ca43_CPS Sr_ppm Ca43_Baseline tmp"},
                      ChoiceCase{"Inputs;Sr_ppm", "Ca43 Sr88 Sr_ppm"}, ChoiceCase{"Outputs", "Sr_ppm"},
                      ChoiceCase{"Intermediates;Splines", "Ca43_CPS Ca43_Baseline"},
                      // Temporary channels are taken by name only; names keep the data manager's order.
                      ChoiceCase{"tmp;Sr88;Ca43", "Ca43 Sr88 tmp"}, ChoiceCase{"inputs;Nope", ""}));

TEST_P(GroupChoiceTest, GroupsNamedByTheOption)
{
    if (GetParam().option) setOption("groups", QString::fromUtf8(GetParam().option));
    EXPECT_EQ(groups(), GetParam().expected);
}

// The default and "All" leave the baseline group out; it comes only with "Baselines" or by its own
// name. "Baseline;Reference Materials" mixes a group name with a category, and the result follows
// the order of creation, not that of the option.
INSTANTIATE_TEST_SUITE_P(Options, GroupChoiceTest,
                         ::testing::Values(ChoiceCase{nullptr, "Zircon G_NIST612 Apatite"},
                                           ChoiceCase{"", "Zircon G_NIST612 Apatite"},
                                           ChoiceCase{"All", "Zircon G_NIST612 Apatite"},
                                           ChoiceCase{"Baselines", "Baseline"},
                                           ChoiceCase{"Samples", "Zircon Apatite"},
                                           ChoiceCase{"Baseline;Reference Materials", "G_NIST612 Baseline"},
                                           ChoiceCase{"Apatite", "Apatite"}));

TEST_F(ExporterChoiceTest, SelectionsFollowTheGroupsInTheirOwnOrder)
{
    // The groups come as Zircon, Baseline, Apatite, and inside each the selections come as they
    // were added, which gives B A, BL, E. D and C are missing because their group is not named.
    setOption("groups", "Apatite;Zircon;Baselines");
    EXPECT_EQ(names(m_exporter.listOfSelectionsToExport()), "B A BL E");
}

namespace {

struct SortCase
{
    QList<AbstractExporter::SortOption> options;
    const char* expected;
};

void PrintTo(const SortCase& c, std::ostream* os)
{
    // Printed as numbers, because the list may hold a value without an enumerator. An empty list
    // prints nothing.
    for (auto o : c.options)
        *os << int(o) << ' ';
}

class SortSelectionsTest : public ExporterChoiceTest, public ::testing::WithParamInterface<SortCase>
{
};

} // namespace

// The result is that of stable sorts run one after another, so an earlier option only orders what
// the later ones leave equal. Label then group gives Apatite (E), G_NIST612 (C D), Zircon (A B),
// with groups ordered by name. No groups option is set, so the baseline selection BL does not
// appear.
TEST_P(SortSelectionsTest, TheLastOptionIsThePrimaryKey)
{
    EXPECT_EQ(names(m_exporter.sortSelections(GetParam().options)), GetParam().expected);
}

// Groups export in the order Zircon (B at 100 s, A at 300 s), G_NIST612 (D at 50 s, C at 200 s),
// Apatite (E at 150 s); the orders below are worked out by hand from those names and times.
INSTANTIATE_TEST_SUITE_P(
    Orders, SortSelectionsTest,
    ::testing::Values(SortCase{{}, "B A D C E"}, SortCase{{AbstractExporter::SortByGroup}, "E D C B A"},
                      SortCase{{AbstractExporter::SortByTime}, "D B E C A"},
                      SortCase{{AbstractExporter::SortByLabel}, "A B C D E"},
                      SortCase{{AbstractExporter::SortByLabel, AbstractExporter::SortByGroup}, "E C D A B"},
                      SortCase{{AbstractExporter::SortByTime, AbstractExporter::SortByGroup}, "E D C B A"},
                      SortCase{{AbstractExporter::SortByGroup, AbstractExporter::SortByTime}, "D B E C A"},
                      SortCase{{AbstractExporter::SortByTime, AbstractExporter::SortByLabel,
                                AbstractExporter::SortByGroup},
                               "E C D A B"},
                      // Any other value sorts by group.
                      SortCase{{AbstractExporter::SortOption(7)}, "E D C B A"}));

namespace {

// The interface in another language: the category words of the exporter base translated.
class GermanWords : public QTranslator
{
public:
    // No translation file is loaded, so the base class would report the translator as empty, and
    // installTranslator would then return false and send no language change event.
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        // A null string means "not found": Qt goes on to the next translator and at last to the
        // source text. Words missing from the table below give a null string in the same way.
        if (qstrcmp(context, "AbstractExporter") != 0) return QString();
        const QHash<QString, QString> words{{"All", "Alle"}, {"Outputs", "Ausgaben"}, {"Samples", "Proben"}};
        return words.value(QString::fromLatin1(source));
    }
};

} // namespace

TEST_F(ExporterChoiceTest, CategoryWordsWorkInTheInterfaceLanguageAndInEnglish)
{
    GermanWords german;
    QCoreApplication::installTranslator(&german);
    setOption("channels", "Ausgaben");
    EXPECT_EQ(channels(), "Sr_ppm");
    // A favourite saved before the language changed.
    setOption("channels", "Outputs");
    EXPECT_EQ(channels(), "Sr_ppm");
    setOption("groups", "Proben");
    EXPECT_EQ(groups(), "Zircon Apatite");
    // The translated word has to act exactly like "All", so the baseline group stays out here too.
    setOption("groups", "Alle");
    EXPECT_EQ(groups(), "Zircon G_NIST612 Apatite");
    QCoreApplication::removeTranslator(&german);
}
