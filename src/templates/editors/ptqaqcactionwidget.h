#pragma once

#include "pteditorwidget.h"

#include <QPointer>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSplitter;
class QTextEdit;
class QToolButton;
class QVBoxLayout;

// Settings of a QA/QC step: the module (reported through moduleChanged), the hosted module
// settings panel, whether warnings fail the step, the report file, and the last run's report.
class OSTREL_PT_EXPORT PTQAQCActionWidget : public PTEditorWidget
{
    Q_OBJECT
public:
    PTQAQCActionWidget(QVariantMap settings, QWidget* parent = nullptr);
    QStringList reportedKeys() const override { return {"TreatWarningAsError", "SaveToFile", "ExportPath"}; }
    QWidget* moduleWidget() const { return m_moduleWidget; }

signals:
    void moduleChanged(QString name);

public slots:
    void emitSettings() override;
    void updateFromSettings(QVariantMap settings) override;
    void setModuleWidget(QWidget* widget);
    void setReportText(QString reportText);
    void setFileSaveLocation();

private:
    QComboBox* m_module;
    QCheckBox* m_warnings;
    QCheckBox* m_fileSave;
    QLineEdit* m_path;
    QToolButton* m_pathButton;
    QTextEdit* m_report;
    QSplitter* m_splitter;
    QVBoxLayout* m_upper;
    QPointer<QWidget> m_moduleWidget;
};
