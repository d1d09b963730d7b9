/*
 * Keeps export favourites as a JSON array in the application settings and removes or restores one
 * entry of it. Both steps read the whole array, change it in memory, write it back and then
 * signal, so nothing is cached between them. The conversion helpers use the same keys and date
 * pattern in both directions and have to be changed together.
 */
#include "undo/removeexportconfigcommand.h"

#include "sessionmanager.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

namespace {

const char* const kFavoritesKey = "export/favorites";
// Seconds are the finest unit written, so a stored date reads back without milliseconds.
const QString kDateFormat = QStringLiteral("dd/MM/yyyy hh:mm:ss");

} // namespace

RemoveExportConfigCommand::RemoveExportConfigCommand(const ExportConfig& config, QUndoCommand* parent)
    : QUndoCommand(parent), m_config(config)
{
    setText(QCoreApplication::translate("RemoveExportConfigCommand", "remove export configuration %1")
                .arg(m_config.name));
}

RemoveExportConfigCommand::~RemoveExportConfigCommand() = default;

QJsonArray RemoveExportConfigCommand::readFavorites()
{
    const QByteArray text = QSettings().value(QString::fromLatin1(kFavoritesKey)).toByteArray();
    // Text that does not parse gives a null document, whose array() is empty.
    return QJsonDocument::fromJson(text).array();
}

void RemoveExportConfigCommand::writeFavorites(const QJsonArray& favorites)
{
    QSettings().setValue(QString::fromLatin1(kFavoritesKey), QJsonDocument(favorites).toJson());
}

ExportConfig RemoveExportConfigCommand::favoriteFromJson(const QJsonObject& object)
{
    // A missing key is no error: it yields an empty text, type 0, an invalid date or an empty map.
    ExportConfig config;
    config.name = object.value(QStringLiteral("name")).toString();
    config.type = object.value(QStringLiteral("type")).toInt();
    config.lastUsed = QDateTime::fromString(object.value(QStringLiteral("lastUsed")).toString(), kDateFormat);
    config.created = QDateTime::fromString(object.value(QStringLiteral("created")).toString(), kDateFormat);
    config.config = object.value(QStringLiteral("config")).toObject().toVariantMap();
    return config;
}

QJsonObject RemoveExportConfigCommand::favoriteToJson(const ExportConfig& config)
{
    QJsonObject object;
    object.insert(QStringLiteral("name"), config.name);
    object.insert(QStringLiteral("lastUsed"), config.lastUsed.toString(kDateFormat));
    object.insert(QStringLiteral("created"), config.created.toString(kDateFormat));
    object.insert(QStringLiteral("type"), config.type);
    object.insert(QStringLiteral("config"), QJsonObject::fromVariantMap(config.config));
    return object;
}

bool RemoveExportConfigCommand::sameFavorite(const ExportConfig& a, const ExportConfig& b)
{
    return a.name == b.name && a.lastUsed == b.lastUsed && a.created == b.created && a.type == b.type &&
           a.config == b.config;
}

void RemoveExportConfigCommand::redo()
{
    QJsonArray favorites = readFavorites();
    for (int i = 0; i < favorites.size(); ++i) {
        // Compared after decoding, so key order and unknown keys in the stored object play no
        // part. Without a match nothing is written or signalled.
        if (!sameFavorite(favoriteFromJson(favorites.at(i).toObject()), m_config)) continue;
        favorites.removeAt(i);
        writeFavorites(favorites);
        emit Session().exportConfigsChanged();
        return;
    }
}

void RemoveExportConfigCommand::undo()
{
    QJsonArray favorites = readFavorites();
    // Removing B from A, B, C leaves A, C; undo then gives A, C, B.
    favorites.append(favoriteToJson(m_config));
    writeFavorites(favorites);
    emit Session().exportConfigsChanged();
}
