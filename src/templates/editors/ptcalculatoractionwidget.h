#pragma once

#include "pteditorwidget.h"

class CalculatorWidget;

// Settings of a calculator step: the channel calculator's whole configuration under "Config".
class OSTREL_PT_EXPORT PTCalculatorActionWidget : public PTEditorWidget
{
    Q_OBJECT
public:
    PTCalculatorActionWidget(QVariantMap settings, QWidget* parent = nullptr);
    QStringList reportedKeys() const override { return {"Config"}; }
    CalculatorWidget* calculator() const { return m_calculator; }

public slots:
    void emitSettings() override;
    void updateFromSettings(QVariantMap settings) override;

private:
    CalculatorWidget* m_calculator;
};
