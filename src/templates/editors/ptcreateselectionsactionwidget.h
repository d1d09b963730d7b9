#pragma once

#include "ptcriteriacontrols.h"
#include "pteditorwidget.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QToolButton;

// Settings of a create-selections step: selections from samples whose names match a text, or from
// stretches where channel criteria hold, filed into a group, cropped and given a spline type.
class OSTREL_PT_EXPORT PTCreateSelectionsActionWidget : public PTEditorWidget
{
    Q_OBJECT
public:
    PTCreateSelectionsActionWidget(QVariantMap settings, QWidget* parent = nullptr);
    QStringList reportedKeys() const override;
    const AutoselectCriteria& criteria() const { return m_criteria; }

public slots:
    void emitSettings() override;
    void updateFromSettings(QVariantMap settings) override;

protected slots:
    void showHideControls();

private:
    AutoselectCriteria m_criteria;
    PTCriteriaControls m_table;
    QComboBox* m_method;
    QComboBox* m_noMatches;
    QComboBox* m_group;
    QCheckBox* m_baselines;
    QDoubleSpinBox* m_startCrop;
    QDoubleSpinBox* m_duration;
    QDoubleSpinBox* m_endCrop;
    QComboBox* m_spline;
    QComboBox* m_existing;
    QLabel* m_matchLabel;
    QLineEdit* m_match;
    QToolButton* m_regex;
    QToolButton* m_paths;
    QLabel* m_minLabel;
    QDoubleSpinBox* m_min;
    QLabel* m_maxLabel;
    QDoubleSpinBox* m_max;
    QLabel* m_criteriaLabel;
    QLabel* m_ignoreLabel;
    QCheckBox* m_ignore;
};
