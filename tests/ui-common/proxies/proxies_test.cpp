// The filter proxies on QStandardItemModel fixtures: trees keep groups around matching rows, the
// selection list keeps one kind of selection and re-filters only when invalidated.

#include "../uitesthelpers.h"

#include "proxies/filterproxymodels.h"

#include "records/selection.h"

#include <QStandardItemModel>

#include <gtest/gtest.h>

namespace {

// Group rows "Input" (Ca43, Si29) and "Output" (Sub (U238), Pb206), each row's text at the display role.
std::unique_ptr<QStandardItemModel> makeTree()
{
    // Appending hands each item to its parent, and the two groups to the model, so the plain new
    // calls need no delete: freeing the returned model frees the whole tree.
    auto model = std::make_unique<QStandardItemModel>();
    auto* input = new QStandardItem(QStringLiteral("Input"));
    input->appendRow(new QStandardItem(QStringLiteral("Ca43")));
    input->appendRow(new QStandardItem(QStringLiteral("Si29")));
    auto* output = new QStandardItem(QStringLiteral("Output"));
    auto* sub = new QStandardItem(QStringLiteral("Sub"));
    sub->appendRow(new QStandardItem(QStringLiteral("U238")));
    output->appendRow(sub);
    output->appendRow(new QStandardItem(QStringLiteral("Pb206")));
    model->appendRow(input);
    model->appendRow(output);
    return model;
}

// Every shown row's text, depth first.
QStringList shown(const QAbstractItemModel& m, const QModelIndex& parent = QModelIndex())
{
    // A row's text goes in before its children's, and a leaf ends the recursion because its
    // rowCount is 0. Only column 0 is read.
    QStringList out;
    for (int r = 0; r < m.rowCount(parent); ++r) {
        const QModelIndex i = m.index(r, 0, parent);
        out << i.data().toString();
        out << shown(m, i);
    }
    return out;
}

// One table serves both tree proxies, so they must filter alike. A Proxy has to be constructible
// from a null parent and offer setFilterFixedString.
template <typename Proxy>
void checkTree()
{
    // Declared before the proxy, so the proxy is destroyed first and never outlives its source.
    auto tree = makeTree();
    Proxy proxy(nullptr);
    proxy.setSourceModel(tree.get());
    struct Case { const char* filter; QStringList rows; };
    const Case cases[] = {
        {"", {"Input", "Ca43", "Si29", "Output", "Sub", "U238", "Pb206"}},
        {"Ca", {"Input", "Ca43"}},
        // A match two levels down keeps both its groups.
        {"U2", {"Output", "Sub", "U238"}},
        // Case-sensitive by default: "ca" names nothing.
        {"ca", {}},
        {"Output", {"Output"}},
        {"Zr", {}},
    };
    // One proxy runs through the whole table, so each filter must also bring back rows the
    // previous one hid: "ca" leaves nothing, then "Output" must show its group again. That case
    // also shows that a matching group does not pull in its children: Sub and Pb206 stay hidden.
    for (const Case& c : cases) {
        proxy.setFilterFixedString(QString::fromLatin1(c.filter));
        EXPECT_EQ(shown(proxy), c.rows) << c.filter;
    }
}

// Only the linked flag and the status vary between rows; the group pointer is null, so these
// selections belong to no group.
QSharedPointer<Selection> selection(bool linked, Selection::SelectionErrorStatus status)
{
    auto s = QSharedPointer<Selection>::create(QSharedPointer<SelectionGroup>(), 0.0, 1.0, linked);
    s->setErrorStatus(status);
    return s;
}

} // namespace

TEST(FilterProxyTest, ChannelTreeKeepsGroupsAroundMatches) { checkTree<ChannelTreeProxyModel>(); }
TEST(FilterProxyTest, MaterialTreeKeepsGroupsAroundMatches) { checkTree<RMTreeProxyModel>(); }

TEST(FilterProxyTest, SelectionListKeepsOneKindThenFiltersText)
{
    QStandardItemModel model;
    // The name becomes the row's text, while the other two fields go into the Selection, so kind
    // and text can be tested independently.
    struct Row { const char* name; bool linked; Selection::SelectionErrorStatus status; };
    const Row rows[] = {{"plain", false, Selection::sesOK},   {"linked", true, Selection::sesOK},
                        {"error", false, Selection::sesERROR}, {"warn", false, Selection::sesWARNING},
                        {"linked warn", true, Selection::sesWARNING}};
    for (const Row& r : rows) {
        auto* item = new QStandardItem(QString::fromLatin1(r.name));
        // The shared pointer travels in a QVariant at the user role, apart from the display text.
        // The row's copy keeps the selection alive after the temporary here is gone.
        item->setData(QVariant::fromValue(selection(r.linked, r.status)), Qt::UserRole);
        model.appendRow(item);
    }
    // This row has nothing at the user role, so a proxy reading it gets no selection. It must
    // survive under All and drop out under every other type.
    model.appendRow(new QStandardItem(QStringLiteral("no selection")));

    SelectionListProxyModel proxy(nullptr);
    proxy.setSourceModel(&model);
    // The type is a plain int so the table can hold 5 and 9, which the unknown-type cases need.
    struct Case { int type; const char* filter; QStringList kept; };
    const Case cases[] = {
        {SelectionListProxyModel::All, "", {"plain", "linked", "error", "warn", "linked warn", "no selection"}},
        {SelectionListProxyModel::Normal, "", {"plain", "error", "warn"}},
        {SelectionListProxyModel::Linked, "", {"linked", "linked warn"}},
        {SelectionListProxyModel::HasError, "", {"error"}},
        {SelectionListProxyModel::HasWarning, "", {"warn", "linked warn"}},
        {SelectionListProxyModel::HasWarning, "linked", {"linked warn"}},
        {SelectionListProxyModel::All, "link", {"linked", "linked warn"}},
        // An unknown type keeps nothing.
        {5, "", {}},
        {9, "", {}},
    };
    // Type and text must both accept a row. HasWarning alone gives "warn" and "linked warn";
    // adding the text "linked" leaves just "linked warn".
    for (const Case& c : cases) {
        proxy.setSelectionType(static_cast<SelectionListProxyModel::SelectionType>(c.type));
        proxy.setFilterFixedString(QString::fromLatin1(c.filter));
        // Setting the type does not filter again by itself, as the next test pins down, so each
        // case invalidates before its rows are read.
        proxy.invalidate();
        EXPECT_EQ(shown(proxy), c.kept) << c.type << " " << c.filter;
    }
}

TEST(FilterProxyTest, SelectionTypeTakesEffectOnlyAfterInvalidation)
{
    QStandardItemModel model;
    for (bool linked : {false, true}) {
        auto* item = new QStandardItem(linked ? QStringLiteral("linked") : QStringLiteral("plain"));
        item->setData(QVariant::fromValue(selection(linked, Selection::sesOK)), Qt::UserRole);
        model.appendRow(item);
    }
    SelectionListProxyModel proxy(nullptr);
    proxy.setSourceModel(&model);
    // This count does more than check the start state: the proxy builds its row mapping on first
    // use, so without it the next count could already be filtered by the new type.
    EXPECT_EQ(proxy.rowCount(), 2);
    proxy.setSelectionType(SelectionListProxyModel::Linked);
    // Still 2: the mapping built under the first type stands until it is invalidated.
    EXPECT_EQ(proxy.rowCount(), 2);
    proxy.invalidate();
    EXPECT_EQ(shown(proxy), QStringList{"linked"});
}

// ---- The channel list proxy over channels held at the display role

#include "proxies/channellistproxymodel.h"
#include "records/timeseriesdata.h"

namespace {

// Both arrays have two values, enough for a valid channel; the proxy test looks only at the name
// and at pointer identity.
QSharedPointer<TimeSeriesData> bareChannel(const QString& name)
{
    return QSharedPointer<TimeSeriesData>::create(name, TimeSeriesData::tsInput,
                                                  QSharedPointer<OstrelArray>::create(OstrelArray{1, 2}),
                                                  QSharedPointer<OstrelArray>::create(OstrelArray{1, 2}));
}

} // namespace

TEST(ChannelListProxyModel, FiltersByNameAndByPlottedState)
{
    // The order matters: the map entries below pick channels by index, 0 for Mg24 and 2 for Ca43,
    // and the expected rows follow it.
    const QList<QSharedPointer<TimeSeriesData>> channels{bareChannel("Mg24"), bareChannel("Sr88"), bareChannel("Ca43"),
                                                         bareChannel("Mg25")};
    QStandardItemModel source;
    for (const auto& c : channels) {
        auto* item = new QStandardItem;
        // The display role holds the channel pointer rather than a string, so the proxy has to
        // take the name from the channel to match text.
        item->setData(QVariant::fromValue(c), Qt::DisplayRole);
        source.appendRow(item);
    }
    // The proxy receives this map's address, so the map is declared first and outlives it.
    ChannelConfigMap configs;
    ChannelConfig plotted;
    plotted.visible = true;
    // The key is the same shared pointer the model row holds; another channel that is merely
    // called Mg24 would be a different key.
    configs.insert(channels[0], plotted);  // Mg24 plotted
    configs.insert(channels[2], ChannelConfig());  // Ca43 configured, not plotted
    ChannelListProxyModel proxy(&configs, nullptr);
    proxy.setSourceModel(&source);
    // The lambda refers to the proxy, so every call reads the rows as they are at that moment, in
    // source order.
    auto names = [&] {
        QStringList out;
        for (int r = 0; r < proxy.rowCount(); ++r)
            out << proxy.index(r, 0).data().value<QSharedPointer<TimeSeriesData>>()->name();
        return out;
    };
    struct Case { const char* filter; bool onlyVisible; QStringList rows; };
    const Case cases[] = {
        {"", false, {"Mg24", "Sr88", "Ca43", "Mg25"}},
        {"Mg", false, {"Mg24", "Mg25"}},
        {"mg", false, {}},  // case-sensitive
        {"g2", false, {"Mg24", "Mg25"}},
        {".*", false, {}},  // plain text, not an expression
        {"", true, {"Mg24"}},  // configured but hidden, and unconfigured, channels are hidden
        {"Mg25", true, {}},
    };
    // No invalidate is needed here, unlike with the selection list. Both conditions apply
    // together: "Mg25" matches by name, but with visible only set it has no configuration and is
    // dropped.
    for (const Case& c : cases) {
        proxy.setOnlyVisible(c.onlyVisible);
        proxy.setFilterFixedString(QString::fromUtf8(c.filter));
        EXPECT_EQ(names(), c.rows) << c.filter << " visible only " << c.onlyVisible;
    }
    // With the map detached nothing counts as plotted, and nothing reads freed memory.
    proxy.setConfigs(nullptr);
    // Clears the "Mg25" left by the last case. Otherwise the text filter would already hide Mg24,
    // and the zero below would say nothing about the detached map.
    proxy.setFilterFixedString(QString());
    proxy.setOnlyVisible(true);
    EXPECT_EQ(proxy.rowCount(), 0);
}
