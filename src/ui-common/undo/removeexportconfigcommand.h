#pragma once

#include "exporter/exportconfig.h"
#include "ostrelui_global.h"

#include <QJsonArray>
#include <QUndoCommand>

// Removes a saved export favourite from the setting "export/favorites": the first stored favourite
// equal to the command's copy in name, both dates, type and options. Undo appends the copy at the end
// of the list. Both steps announce the change through the session's exportConfigsChanged().
class OSTREL_UI_COMMON_EXPORT RemoveExportConfigCommand : public QUndoCommand
{
public:
    explicit RemoveExportConfigCommand(const ExportConfig& config, QUndoCommand* parent = nullptr);
    ~RemoveExportConfigCommand() override;

    void undo() override;
    void redo() override;

    // The stored favourites (an empty list when the setting is missing or not a JSON array), and
    // writing them back.
    static QJsonArray readFavorites();
    static void writeFavorites(const QJsonArray& favorites);
    static ExportConfig favoriteFromJson(const QJsonObject& object);
    static QJsonObject favoriteToJson(const ExportConfig& config);
    static bool sameFavorite(const ExportConfig& a, const ExportConfig& b);

private:
    ExportConfig m_config;
};
