#pragma once

#include "pteditorwidget.h"

class QComboBox;
class QFrame;
class QLineEdit;
class QToolButton;

// Settings of an instrument-data import step: file or folder, path(s), machine name, what to do
// with files already loaded, and the LIBS preset.
class OSTREL_PT_EXPORT PTImportActionWidget : public PTEditorWidget
{
    Q_OBJECT
public:
    PTImportActionWidget(QVariantMap settings, QWidget* parent = nullptr);
    QStringList reportedKeys() const override;

public slots:
    void emitSettings() override;
    void updateFromSettings(QVariantMap settings) override;
    void promptForPath();

private:
    QComboBox* m_importType;
    QLineEdit* m_path;
    QLineEdit* m_machine;
    QComboBox* m_ifAlreadyLoaded;
    QToolButton* m_libsButton;
    QFrame* m_libsFrame;
    QComboBox* m_libsComboBox;
};
