#pragma once

#include "ptcriteriacontrols.h"
#include "pteditorwidget.h"

class QCheckBox;
class QDoubleSpinBox;
class QLineEdit;

// Settings of an adjust-selections step: the group, the shortest remainder kept, linking, and the
// channel criteria that narrow each selection.
class OSTREL_PT_EXPORT PTAdjustSelectionsActionWidget : public PTEditorWidget
{
    Q_OBJECT
public:
    PTAdjustSelectionsActionWidget(QVariantMap settings, QWidget* parent = nullptr);
    QStringList reportedKeys() const override { return {"Group", "Link", "MinDuration", "Criteria"}; }
    const AutoselectCriteria& criteria() const { return m_criteria; }

public slots:
    void emitSettings() override;
    void updateFromSettings(QVariantMap settings) override;

private:
    AutoselectCriteria m_criteria;
    PTCriteriaControls m_table;
    QLineEdit* m_group;
    QCheckBox* m_link;
    QDoubleSpinBox* m_min;
};
