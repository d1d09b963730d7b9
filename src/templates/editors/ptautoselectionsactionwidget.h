#pragma once

#include "pteditorwidget.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;

// Settings of an automatic-selections step: one selection per sample, filed by name, trimmed, with
// optional automatic baselines.
class OSTREL_PT_EXPORT PTAutoSelectionsActionWidget : public PTEditorWidget
{
    Q_OBJECT
public:
    PTAutoSelectionsActionWidget(QVariantMap settings, QWidget* parent = nullptr);
    QStringList reportedKeys() const override;

public slots:
    void emitSettings() override;
    void updateFromSettings(QVariantMap settings) override;

private:
    QComboBox* m_source;
    QCheckBox* m_replace;
    QCheckBox* m_removeDup;
    QDoubleSpinBox* m_cutoff;
    QDoubleSpinBox* m_startTrim;
    QDoubleSpinBox* m_endTrim;
    QCheckBox* m_autoBaseline;
    QLineEdit* m_baselineName;
    QDoubleSpinBox* m_revTrim;
    QDoubleSpinBox* m_baselineDuration;
    QCheckBox* m_ignore;
};
