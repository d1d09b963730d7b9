/*
 * Lists the stored export favourites with the most recently used first, and lets callers rename,
 * add, replace and delete them. The list in memory runs the other way, oldest first, and
 * entryOfRow translates between the two. A favourite is identified by its last-use time to the
 * second. Adding and replacing change the list in memory, write all of it back and then read it
 * again, so the model ends up showing what was stored. The session's change signal triggers the
 * same re-read.
 */
#include "models/exportfavoritesmodel.h"

#include "commonui/commonui.h"
#include "sessionmanager.h"
#include "undo/removeexportconfigcommand.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUndoStack>

#include <algorithm>

ExportFavoritesModel::ExportFavoritesModel(QObject* parent) : QAbstractListModel(parent)
{
    qRegisterMetaType<ExportConfig>("ExportConfig");
    // Views and the model checker read the display value as text: the favourite's name.
    if (!QMetaType::hasRegisteredConverterFunction<ExportConfig, QString>())
        QMetaType::registerConverter<ExportConfig, QString>([](const ExportConfig& c) { return c.name; });
    readFavorites();
    // Changes to the favourites made elsewhere reach the model through this signal, which reloads
    // the list.
    connect(&Session(), &SessionManager::exportConfigsChanged, this, &ExportFavoritesModel::updateFavorites);
}

int ExportFavoritesModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid()) return 0;
    // An empty list still reports one row. entryOfRow gives -1 for it, so data() returns nothing
    // and setData() refuses it: a blank placeholder line.
    return m_favorites.isEmpty() ? 1 : m_favorites.size();
}

int ExportFavoritesModel::entryOfRow(int row) const
{
    const int n = m_favorites.size();
    // Mirrors the row: with three favourites, row 0 is entry 2, the latest, and row 2 is entry 0.
    // Row 3 and negative rows give -1, which callers must test before using it as a position.
    return row >= 0 && row < n ? n - 1 - row : -1;
}

QVariant ExportFavoritesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid()) return {};
    const int entry = entryOfRow(index.row());
    if (entry < 0) return {};
    const ExportConfig& c = m_favorites.at(entry);
    // The display value is the whole configuration, not a string; views get their text through the
    // converter registered in the constructor.
    if (role == Qt::DisplayRole) return QVariant::fromValue(c);
    if (role != Qt::ToolTipRole) return {};
    // Names come from the user and from favourites files: escaped for the rich-text tip.
    QString tip = c.name.toHtmlEscaped() + QStringLiteral("<br>");
    // A type other than 1, 2 and 4 gets a tip with just the name.
    if (c.type == 1) {
        tip += QStringLiteral("Export type: file<br>");
        const bool excel = c.config.value(QStringLiteral("excel")).toBool();
        const bool csv = c.config.value(QStringLiteral("csv")).toBool();
        // The combined case has to be tested first, or the Excel branch would hide the csv half.
        // With neither flag set the format line is left out.
        if (excel && csv)
            tip += QStringLiteral("Format: Excel & csv<br>");
        else if (excel)
            tip += QStringLiteral("Format: Excel<br>");
        else if (csv)
            tip += QStringLiteral("Format: csv<br>");
        if (c.config.value(QStringLiteral("stats")).toBool()) tip += QStringLiteral("Stats export: true<br>");
        if (c.config.value(QStringLiteral("timeseries")).toBool()) tip += QStringLiteral("Time-series export: true<br>");
    } else if (c.type == 2) {
        tip += QStringLiteral("Export type: script<br>");
    } else if (c.type == 4) {
        tip += QStringLiteral("Export type: ostrel Online<br>");
    }
    return tip;
}

QVariant ExportFavoritesModel::headerData(int, Qt::Orientation, int role) const
{
    return role == Qt::DisplayRole ? QVariant(QStringLiteral("Favourites")) : QVariant();
}

Qt::ItemFlags ExportFavoritesModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return QAbstractListModel::flags(index);
    return QAbstractListModel::flags(index) | Qt::ItemIsEditable;
}

bool ExportFavoritesModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.model() != this || role != Qt::EditRole) return false;
    const int entry = entryOfRow(index.row());
    if (entry < 0) return false;
    // The last-use time is untouched, so the favourite keeps its key and its row. That is why a
    // rename needs neither sorting nor a reset.
    m_favorites[entry].name = value.toString();
    emit dataChanged(index, index, {Qt::EditRole});
    writeFavorites();
    return true;
}

namespace {
// A stamp as the favourites list stores it: to the second.
QDateTime storedStamp(const QDateTime& t)
{
    if (!t.isValid()) return t;
    QDateTime s = t;
    // Rebuilding the time from hours, minutes and seconds drops the milliseconds: 12:30:45.800
    // becomes 12:30:45. An invalid stamp was already returned unchanged.
    s.setTime(QTime(t.time().hour(), t.time().minute(), t.time().second()));
    return s;
}
} // namespace

void ExportFavoritesModel::readFavorites()
{
    m_favorites.clear();
    const QJsonArray stored = RemoveExportConfigCommand::readFavorites();
    for (const QJsonValue& element : stored) m_favorites << RemoveExportConfigCommand::favoriteFromJson(element.toObject());
    // Equal times keep the order they were stored in.
    std::stable_sort(m_favorites.begin(), m_favorites.end(),
                     [](const ExportConfig& a, const ExportConfig& b) { return a.lastUsed < b.lastUsed; });
    // The last-use stamp is a favourite's key (to the second, as stored): favourites that share one
    // are moved apart a second each, in their order, so an edit of one never replaces another.
    QDateTime previous;
    for (ExportConfig& c : m_favorites) {
        // Favourites without a valid stamp are left alone and do not take part in the spacing.
        if (!c.lastUsed.isValid()) continue;
        // Cutting to the second must come before the comparison: 10:00:05.2 and 10:00:05.9 differ
        // as they are, but share one key once stored.
        c.lastUsed = storedStamp(c.lastUsed);
        // The test is "not later", not just "equal", because a moved stamp can reach or pass the
        // next one. 10:00:05, 10:00:05, 10:00:06 become 05, 06, 07: the second moves to 06 and so
        // pushes the third on.
        if (previous.isValid() && c.lastUsed <= previous) c.lastUsed = previous.addSecs(1);
        previous = c.lastUsed;
    }
}

void ExportFavoritesModel::writeFavorites()
{
    QJsonArray array;
    // The whole list is written in its order in memory, oldest first, and replaces the stored one.
    for (const ExportConfig& c : qAsConst(m_favorites)) array.append(RemoveExportConfigCommand::favoriteToJson(c));
    RemoveExportConfigCommand::writeFavorites(array);
}

ExportConfig ExportFavoritesModel::configAtIndex(const QModelIndex& index) const
{
    const int entry = entryOfRow(index.row());
    // The placeholder row and rows out of range give a default configuration, so callers cannot
    // tell them from an entry by an error.
    return entry < 0 ? ExportConfig() : m_favorites.at(entry);
}

void ExportFavoritesModel::insertOrReplace(const ExportConfig& config)
{
    for (ExportConfig& c : m_favorites) {
        // Both sides are cut to the second, since the caller's stamp may still carry milliseconds.
        // On a match the entry is overwritten in place, name included.
        if (storedStamp(c.lastUsed) == storedStamp(config.lastUsed)) {
            c = config;
            return;
        }
    }
    // Relies on the list being sorted by last use and keeps it so; an equal stamp would go behind
    // the existing ones. No model signal is sent here, so callers finish with updateFavorites.
    const auto at = std::upper_bound(m_favorites.begin(), m_favorites.end(), config,
                                     [](const ExportConfig& a, const ExportConfig& b) { return a.lastUsed < b.lastUsed; });
    m_favorites.insert(at, config);
}

void ExportFavoritesModel::updateFavorites()
{
    // A full reset is used because the re-read may change any row, which also means that views
    // lose their selection.
    beginResetModel();
    readFavorites();
    endResetModel();
}

void ExportFavoritesModel::appendConfig(ExportConfig config)
{
    // A further favourite: its stamp is made distinct from every other one's.
    if (config.lastUsed.isValid()) {
        // Cut first, then moved on second by second until free: with 10:00:05 and 10:00:06 taken,
        // 10:00:05.4 becomes 05, then 06, then 07. After this insertOrReplace finds no match for a
        // valid stamp and inserts.
        config.lastUsed = storedStamp(config.lastUsed);
        const auto taken = [this](const QDateTime& t) {
            return std::any_of(m_favorites.cbegin(), m_favorites.cend(),
                               [&t](const ExportConfig& c) { return storedStamp(c.lastUsed) == t; });
        };
        while (taken(config.lastUsed)) config.lastUsed = config.lastUsed.addSecs(1);
    }
    insertOrReplace(config);
    // Writing must come before updateFavorites, which reads the store again and would otherwise
    // discard the new entry.
    writeFavorites();
    updateFavorites();
}

void ExportFavoritesModel::updateConfig(ExportConfig config)
{
    // The stamp decides: a configuration with a known last-use second replaces that favourite, and
    // one with a new second is added beside the existing ones.
    insertOrReplace(config);
    writeFavorites();
    updateFavorites();
}

void ExportFavoritesModel::deleteConfig(ExportConfig config)
{
    // QUndoStack takes ownership of the command and runs its redo within push, so the re-read that
    // follows already sees the result.
    CUI().undoStack()->push(new RemoveExportConfigCommand(config));
    updateFavorites();
}
