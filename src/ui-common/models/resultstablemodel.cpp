/*
 * Builds a table of text from the selections and channels of a data manager. resetModel lays out
 * the columns and rows, and each column carries a getter that data() runs when a cell is asked for
 * its text. For a channel column the getter fetches the result through the session, and
 * resultParts and resultString turn it into text under the current display options. The option
 * setters change their members and then rebuild the table, because the options decide which
 * columns exist as well as what the cells say. Until resetModel has run, the table has its
 * metadata columns but no rows.
 */
#include "models/resultstablemodel.h"

#include "datamanager/datamanager.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "resultsmanager/resultsmanager.h"
#include "sessionmanager.h"

#include <cmath>

namespace {

const QString plusMinus = QStringLiteral(" \u00B1 ");

// Goes by the channel's name alone and is case-sensitive: "Ca_ppm" counts, "Ca_PPM" does not. Both
// the LOD columns and the LOD part of the tooltip depend on it.
bool isConcentration(const QString& name)
{
    return name.contains(QLatin1String("ppm")) || name.contains(QLatin1String("wtpc"));
}

// A null selection gives an invalid QVariant, which a view shows as a blank cell.
QVariant propertyGetter(const QSharedPointer<Selection>& s, const char* name)
{
    return s ? s->property(QString::fromLatin1(name)) : QVariant();
}

// Looks up the results manager on each call instead of keeping a pointer to it, as the session may
// have none at the moment. A missing manager, selection or channel gives a default Result, which
// then goes through the same formatting as a real one.
Result resultOf(const QSharedPointer<Selection>& s, const QSharedPointer<TimeSeriesData>& channel)
{
    ResultsManager* results = Session().results();
    if (!results || !s || !channel) return Result();
    // A cell that cannot be computed reads as one without data; a paint must not throw.
    try {
        return results->result(s, channel);
    } catch (const std::exception&) {
        return Result();
    }
}

} // namespace

ResultsTableModel::ResultsTableModel(DataManager* dataManager, QObject* parent)
    : QAbstractTableModel(parent), m_data(dataManager)
{
    auto name = [](const QSharedPointer<Selection>& s) { return s ? QVariant(s->name()) : QVariant(); };
    auto comment = [](const QSharedPointer<Selection>& s) { return s ? QVariant(s->comment()) : QVariant(); };
    // A selection without links shows "-". Linked ones are listed by name, or by UUID where the
    // name is empty, so links named "A" and "B" read "A; B".
    auto components = [](const QSharedPointer<Selection>& s) -> QVariant {
        if (!s || !s->isLinked()) return QStringLiteral("-");
        QStringList texts;
        for (const QSharedPointer<Selection>& c : s->linkedSelections()) {
            if (!c) continue;
            texts << (c->name().isEmpty() ? c->property(QStringLiteral("UUID")).toString() : c->name());
        }
        return texts.join(QStringLiteral("; "));
    };
    // These nine columns must stay first and stay nine: resetModel strips whatever follows the
    // ninth before it adds the channel columns. A further metadata column here needs the same
    // change to the count there. Their channel is null, so they have no tooltip.
    m_columns << Column{QStringLiteral("Label"), name, {}} << Column{QStringLiteral("Comment"), comment, {}}
              << Column{QStringLiteral("Components"), components, {}}
              << Column{QStringLiteral("Shape"), [](const QSharedPointer<Selection>& s) { return propertyGetter(s, "Spot Shape"); }, {}}
              << Column{QStringLiteral("Height"), [](const QSharedPointer<Selection>& s) { return propertyGetter(s, "Spot Height"); }, {}}
              << Column{QStringLiteral("Width"), [](const QSharedPointer<Selection>& s) { return propertyGetter(s, "Spot Width"); }, {}}
              << Column{QStringLiteral("Rep Rate"), [](const QSharedPointer<Selection>& s) { return propertyGetter(s, "Rep Rate"); }, {}}
              << Column{QStringLiteral("Speed"), [](const QSharedPointer<Selection>& s) { return propertyGetter(s, "Scan Speed"); }, {}}
              << Column{QStringLiteral("Angle"), [](const QSharedPointer<Selection>& s) { return propertyGetter(s, "Spot Angle"); }, {}};

    // A session reset deletes the data manager: the rows go with it, announced as a reset.
    if (dataManager) connect(dataManager, &QObject::destroyed, this, [this] { resetModel(); });
}

int ResultsTableModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat, so a valid parent has no children.
    return parent.isValid() ? 0 : m_rows.size();
}

int ResultsTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_columns.size();
}

// No cell text is stored: the getter runs on each display request, so its cost is paid at every
// repaint.
QVariant ResultsTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= m_columns.size()) return {};
    const Column& column = m_columns.at(index.column());
    switch (role) {
    case Qt::DisplayRole:
        return column.getter ? column.getter(m_rows.at(index.row())) : QVariant();
    case selectionRole:
        return QVariant::fromValue(m_rows.at(index.row()));
    // The value, error and LOD columns of one channel return the same pointer here. Metadata and
    // associated-result columns return a null one.
    case channelRole:
        return QVariant::fromValue(column.channel);
    case Qt::ToolTipRole:
        return column.channel ? QVariant(keyText(column)) : QVariant();
    default:
        return {};
    }
}

QVariant ResultsTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || section < 0) return {};
    if (orientation == Qt::Horizontal) return section < m_columns.size() ? QVariant(m_columns.at(section).label) : QVariant();
    if (section >= m_rows.size()) return {};
    // The row header is the name of the selection's group, so the rows of one group repeat the
    // same text.
    const QSharedPointer<SelectionGroup> group = m_rows.at(section) ? m_rows.at(section)->group() : nullptr;
    return group ? QVariant(group->name()) : QVariant();
}

QSharedPointer<Selection> ResultsTableModel::selectionAtIndex(const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= m_rows.size()) return {};
    return m_rows.at(index.row());
}

// Rebuilds columns and rows together between the begin and end calls, so views never see columns
// from one state with rows from another. Indexes held from before are invalid afterwards.
void ResultsTableModel::resetModel()
{
    beginResetModel();
    // m_data is a QPointer, which Qt clears before destroyed is emitted. The reset that this
    // signal triggers therefore finds null here and ends with no channels and no rows.
    m_channels = m_data ? m_data->timeSeriesList(TimeSeriesData::AllTimeSeriesTypes, QVariantMap()) : QList<QSharedPointer<TimeSeriesData>>();
    while (m_columns.size() > 9) m_columns.removeLast();

    // With no method chosen an LOD column would be blank throughout, so none is added.
    const bool anyMethod = m_longerich || m_howell || m_pettke;
    for (const QSharedPointer<TimeSeriesData>& channel : qAsConst(m_channels)) {
        const QString name = channel->name();
        // The lambda holds the channel by shared pointer, which keeps it alive as long as the
        // column exists. The columns of a channel follow one another, for example "Ca_ppm",
        // "Ca_ppm Error", "Ca_ppm LOD". keyText relies on these label endings.
        m_columns << Column{name, [this, channel](const QSharedPointer<Selection>& s) {
                                return QVariant(resultString(resultOf(s, channel)));
                            },
                            channel};
        if (m_showErrors && m_errorOwnColumn)
            m_columns << Column{name + QStringLiteral(" Error"), [this, channel](const QSharedPointer<Selection>& s) {
                                    return QVariant(resultParts(resultOf(s, channel)).uncertaintyText);
                                },
                                channel};
        if (m_showLODs && m_lodOwnColumn && anyMethod && isConcentration(name))
            m_columns << Column{name + QStringLiteral(" LOD"), [this, channel](const QSharedPointer<Selection>& s) {
                                    return QVariant(resultParts(resultOf(s, channel)).lodText);
                                },
                                channel};
    }

    if (ResultsManager* results = Session().results()) {
        for (const QString& associated : results->associatedResultNames()) {
            m_columns << Column{associated, [associated](const QSharedPointer<Selection>& s) -> QVariant {
                                    // Asked for again at paint time, since the manager present
                                    // during the reset may be gone by then.
                                    ResultsManager* r = Session().results();
                                    if (!r || !s) return {};
                                    try {
                                        return r->associatedResult(s, associated).valueAsString(-1);
                                    } catch (const std::exception&) {
                                        return QStringLiteral("-");
                                    }
                                },
                                {}};
        }
    }

    // Rows follow the order of the groups and, within a group, of its selections. A selection
    // added later appears only after the next reset.
    m_rows.clear();
    if (m_data) {
        for (const QSharedPointer<SelectionGroup>& group : m_data->selectionGroups())
            if (group) m_rows << group->selections();
    }
    endResetModel();
}

// Splits a result into value, uncertainty and limits, so that the same rules serve both the
// combined cell and the separate columns.
ResultsTableModel::ResultParts ResultsTableModel::resultParts(const Result& result) const
{
    ResultParts parts;
    if (m_trim) {
        // The tidy text is cut at its spaces: "12.3 ± 0.4" gives "12.3" from section 0 and "0.4"
        // from section 2, skipping the sign. Without spaces the uncertainty stays empty.
        const QString tidy = result.tidyResultString(m_kind);
        parts.valueText = tidy.section(QLatin1Char(' '), 0, 0);
        parts.uncertaintyText = tidy.section(QLatin1Char(' '), 2, 2);
    } else {
        parts.valueText = result.valueAsString(-1);
        parts.uncertaintyText = result.uncertaintyAsString_2SE(m_kind, -1);
    }

    QStringList limits;
    // Takes only finite limits of the chosen methods. Untrimmed limits get six significant digits,
    // so 0.01234567 reads "0.0123457".
    auto add = [&](bool used, double limit, const QString& trimmed) {
        if (used && std::isfinite(limit)) limits << (m_trim ? trimmed : QString::number(limit, 'g', 6));
    };
    add(m_longerich, result.LOD_Longerich(), result.LOD_LongerichAsString());
    add(m_howell, result.LOD_Howell(), result.LOD_HowellAsString());
    add(m_pettke, result.LOD_Pettke(), result.LOD_PettkeAsString());
    parts.lodText = limits.join(QStringLiteral(", "));

    // Needs a finite limit from at least one chosen method, whether or not limits are displayed.
    // The choice of the deciding limit then ignores which methods are chosen: with only Longerich
    // chosen at 0.5 and a Pettke limit of 0.8, a value of 0.6 is hidden, because 0.8 decides.
    if (m_hideBelowLOD && !limits.isEmpty()) {
        // The limit that decides is the best one the result has, whichever methods are shown. A limit
        // that could not be computed (infinite) decides nothing.
        double limit = std::numeric_limits<double>::quiet_NaN();
        if (std::isfinite(result.LOD_Pettke()))
            limit = result.LOD_Pettke();
        else if (std::isfinite(result.LOD_Howell()))
            limit = result.LOD_Howell();
        else if (std::isfinite(result.LOD_Longerich()))
            limit = result.LOD_Longerich();
        // The comparison is strict: a value equal to the limit stays visible. The limit text is
        // kept for hidden values, only the uncertainty is dropped.
        if (!std::isnan(limit) && limit > result.value()) {
            parts.valueText = QStringLiteral("below LOD");
            parts.uncertaintyText.clear();
        }
    }
    return parts;
}

// Joins the parts that have no column of their own, giving for example "12.3 ± 0.4 (0.05)". An
// empty part leaves out its sign or brackets too, so a hidden value reads "below LOD (0.05)".
QString ResultsTableModel::resultString(const Result& result) const
{
    const ResultParts parts = resultParts(result);
    QString text = parts.valueText;
    if (m_showErrors && !m_errorOwnColumn && !parts.uncertaintyText.isEmpty()) text += plusMinus + parts.uncertaintyText;
    if (m_showLODs && !m_lodOwnColumn && !parts.lodText.isEmpty()) text += QStringLiteral(" (") + parts.lodText + QLatin1Char(')');
    return text;
}

QString ResultsTableModel::kindText() const
{
    switch (m_kind) {
    case Result::Propagated:
        return QStringLiteral("prop2SE");
    case Result::RMinclusive:
        return QStringLiteral("RMinc2SE");
    default:
        return QStringLiteral("2SE");
    }
}

// Same order as the limits in resultParts, so the key "Longerich LOD, Pettke LOD" explains a cell
// with "0.05, 0.07".
QStringList ResultsTableModel::usedMethods() const
{
    QStringList methods;
    if (m_longerich) methods << QStringLiteral("Longerich LOD");
    if (m_howell) methods << QStringLiteral("Howell LOD");
    if (m_pettke) methods << QStringLiteral("Pettke LOD");
    return methods;
}

// Tells the kind of column from the label endings that resetModel appends. Changing a suffix there
// without changing it here would give the column the key of a value column.
QString ResultsTableModel::keyText(const Column& column) const
{
    const QString key = QStringLiteral("KEY: ");
    if (column.label.endsWith(QLatin1String("LOD"))) return key + usedMethods().join(QStringLiteral(", "));
    if (column.label.endsWith(QLatin1String("Error"))) return key + kindText();
    // Describes what resultString puts in the cell, for example "KEY: mean ± 2SE (Howell LOD)", so
    // the two have to change together.
    QString text = key + ((!m_showErrors || m_errorOwnColumn) ? QStringLiteral("mean") : QStringLiteral("mean \u00B1 ") + kindText());
    const QStringList methods = usedMethods();
    if (m_showLODs && !m_lodOwnColumn && column.channel && column.channel->type() == TimeSeriesData::tsOutput
        && isConcentration(column.channel->name()) && !methods.isEmpty())
        text += QStringLiteral(" (") + methods.join(QStringLiteral(", ")) + QLatin1Char(')');
    return text;
}

void ResultsTableModel::showErrors()
{
    m_showErrors = true;
    resetModel();
}

void ResultsTableModel::hideErrors()
{
    m_showErrors = false;
    resetModel();
}

// Takes the four switches at once so that the table is rebuilt once. The chosen methods also
// matter with show off, because hiding results below the limit depends on them.
void ResultsTableModel::showLODs(bool show, bool longerich, bool howell, bool pettke)
{
    m_showLODs = show;
    m_longerich = longerich;
    m_howell = howell;
    m_pettke = pettke;
    resetModel();
}

void ResultsTableModel::setBasicUncert()
{
    m_kind = Result::Basic;
    resetModel();
}

void ResultsTableModel::setPropUncert()
{
    m_kind = Result::Propagated;
    resetModel();
}

void ResultsTableModel::setRMincUncert()
{
    m_kind = Result::RMinclusive;
    resetModel();
}

// An unchanged setting returns early, which spares the views a reset and the loss of their current
// selection. The three setters below do the same.
void ResultsTableModel::trimFigures(bool trim)
{
    if (trim == m_trim) return;
    m_trim = trim;
    resetModel();
}

void ResultsTableModel::hideResultsBelowLOD(bool hide)
{
    if (hide == m_hideBelowLOD) return;
    m_hideBelowLOD = hide;
    resetModel();
}

// Shows an effect only while errors are shown. The uncertainty then moves out of the value cell
// into a column after it.
void ResultsTableModel::setErrorInOwnColumn(bool own)
{
    if (own == m_errorOwnColumn) return;
    m_errorOwnColumn = own;
    resetModel();
}

void ResultsTableModel::setLODInOwnColumn(bool own)
{
    if (own == m_lodOwnColumn) return;
    m_lodOwnColumn = own;
    resetModel();
}
