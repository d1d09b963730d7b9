#pragma once

#include "pteditorwidget.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QToolButton;

// Settings of an internal-standard step: values from a file, or one value for the session or a
// group, with the element, units and the reference-material options.
class OSTREL_PT_EXPORT PTISActionWidget : public PTEditorWidget
{
    Q_OBJECT
public:
    PTISActionWidget(QVariantMap settings, QWidget* parent = nullptr);
    QStringList reportedKeys() const override;

public slots:
    void emitSettings() override;
    void updateFromSettings(QVariantMap settings) override;
    void updateGroups();
    void updateChannels() {}

private:
    void methodChanged(const QString& method);
    void chooseFile();

    QComboBox* m_method;
    QLineEdit* m_file;
    QToolButton* m_fileButton;
    QComboBox* m_element;
    QComboBox* m_group;
    QLineEdit* m_value;
    QComboBox* m_units;
    QCheckBox* m_rms;
    QCheckBox* m_importRM;
};
