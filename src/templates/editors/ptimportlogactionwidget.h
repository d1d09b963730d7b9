#pragma once

#include "pteditorwidget.h"

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;

// Settings of a laser-log import step: where the log comes from, how it is synchronised and what
// to do with a log already loaded.
class OSTREL_PT_EXPORT PTImportLogActionWidget : public PTEditorWidget
{
    Q_OBJECT
public:
    PTImportLogActionWidget(QVariantMap settings, QWidget* parent = nullptr);
    QStringList reportedKeys() const override;

public slots:
    void emitSettings() override;
    void updateFromSettings(QVariantMap settings) override;
    void promptForPath();

private:
    QComboBox* m_pathMethod;
    QLineEdit* m_path;
    QComboBox* m_syncMethod;
    QLabel* m_offsetLabel;
    QDoubleSpinBox* m_offset;
    QComboBox* m_ifAlreadyLoaded;
};
