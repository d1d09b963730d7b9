#pragma once

#include "pteditorwidget.h"

#include <QPointer>

class QComboBox;
class QVBoxLayout;

// Settings of a scheme step: the scheme by name, and below it the chosen scheme's own template
// settings panel, which this editor hosts and owns.
class OSTREL_PT_EXPORT PTDRSActionWidget : public PTEditorWidget
{
    Q_OBJECT
public:
    PTDRSActionWidget(QVariantMap settings, QWidget* parent = nullptr);
    QStringList reportedKeys() const override { return {"DRSString"}; }
    QWidget* hostedWidget() const { return m_hosted; }

public slots:
    void emitSettings() override;
    void updateFromSettings(QVariantMap settings) override;
    // Null leaves an empty place holder in the slot.
    void setDRSSettingsWidget(QWidget* widget);

private:
    QComboBox* m_drs;
    QVBoxLayout* m_layout;
    QPointer<QWidget> m_hosted;
};
