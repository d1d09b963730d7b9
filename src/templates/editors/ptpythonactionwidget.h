#pragma once

#include "pteditorwidget.h"

class PythonEdit;
class QComboBox;
class QLineEdit;
class QStackedWidget;

// Settings of a Python step: a file to run or code typed here, with completion and colouring.
class OSTREL_PT_EXPORT PTPythonActionWidget : public PTEditorWidget
{
    Q_OBJECT
public:
    PTPythonActionWidget(QVariantMap settings, QWidget* parent = nullptr);
    QStringList reportedKeys() const override { return {"Code Source", "File Path", "Code"}; }

public slots:
    void emitSettings() override;
    void updateFromSettings(QVariantMap settings) override;

private:
    QComboBox* m_source;
    QStackedWidget* m_stack;
    QLineEdit* m_file;
    PythonEdit* m_code;
};
