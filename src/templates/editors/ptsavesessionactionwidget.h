#pragma once

#include "pteditorwidget.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;

// Settings of a save-session step: how the session file is named, and its name or folder.
class OSTREL_PT_EXPORT PTSaveSessionActionWidget : public PTEditorWidget
{
    Q_OBJECT
public:
    PTSaveSessionActionWidget(QVariantMap settings, QWidget* parent = nullptr);
    QStringList reportedKeys() const override { return {"Mode", "Path"}; }

public slots:
    void emitSettings() override;
    void updateFromSettings(QVariantMap settings) override;
    void setSaveLocation();

private:
    void applyVisibility();

    QComboBox* m_mode;
    QLabel* m_pathLabel;
    QLineEdit* m_path;
    QToolButton* m_button;
};
