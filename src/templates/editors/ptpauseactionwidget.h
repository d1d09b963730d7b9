#pragma once

#include "pteditorwidget.h"

class QCheckBox;
class QLineEdit;

// Settings of a pause step: whether a message box shows when the template pauses, and its text.
class OSTREL_PT_EXPORT PTPauseActionWidget : public PTEditorWidget
{
    Q_OBJECT
public:
    PTPauseActionWidget(QVariantMap settings, QWidget* parent = nullptr);
    QStringList reportedKeys() const override { return {"ShowMessage", "Message"}; }

public slots:
    void emitSettings() override;
    void updateFromSettings(QVariantMap settings) override;

private:
    QCheckBox* m_show;
    QLineEdit* m_message;
};
