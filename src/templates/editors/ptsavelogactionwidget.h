#pragma once

#include "pteditorwidget.h"

class QCheckBox;
class QLineEdit;

// Settings of a save-log step: the file (without extension) and the formats written.
class OSTREL_PT_EXPORT PTSaveLogActionWidget : public PTEditorWidget
{
    Q_OBJECT
public:
    PTSaveLogActionWidget(QVariantMap settings, QWidget* parent = nullptr);
    QStringList reportedKeys() const override { return {"SaveFilePath", "saveExcelFile", "saveCSVFile", "saveJSONFile"}; }

public slots:
    void emitSettings() override;
    void updateFromSettings(QVariantMap settings) override;
    void setSaveLocation();

private:
    QLineEdit* m_path;
    QCheckBox* m_excel;
    QCheckBox* m_csv;
    QCheckBox* m_json;
};
