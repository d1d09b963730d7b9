#pragma once

#include "ostrelui_global.h"

#include <QDialog>

class QListWidget;

// Looks after the named presets kept in one group of the settings store: rename, delete, export
// to a JSON file and import from one. Moves the stored values as they are.
class OSTREL_UI_COMMON_EXPORT PresetsManager : public QDialog
{
    Q_OBJECT
public:
    explicit PresetsManager(QWidget* parent = nullptr);

    // The settings group; lists its keys.
    void setPrefix(const QString& prefix);
    QString prefix() const { return m_prefix; }
    QListWidget* list() const { return m_list; }

public slots:
    void renamePreset();
    void deletePresets();
    void exportPresets();
    void importPresets();

private:
    QString m_prefix;
    QListWidget* m_list = nullptr;
};
