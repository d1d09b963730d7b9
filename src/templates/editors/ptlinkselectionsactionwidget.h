#pragma once

#include "pteditorwidget.h"

class QComboBox;
class QDoubleSpinBox;

// Settings of a link-selections step: the group and the largest gap between linked selections.
class OSTREL_PT_EXPORT PTLinkSelectionsActionWidget : public PTEditorWidget
{
    Q_OBJECT
public:
    PTLinkSelectionsActionWidget(QVariantMap settings, QWidget* parent = nullptr);
    QStringList reportedKeys() const override { return {"Group", "MaxGap"}; }

public slots:
    void emitSettings() override;
    void updateFromSettings(QVariantMap settings) override;

private:
    void refreshGroups();

    QComboBox* m_group;
    QDoubleSpinBox* m_maxGap;
};
