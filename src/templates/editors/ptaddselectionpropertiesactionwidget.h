#pragma once

#include "pteditorwidget.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;

// Settings of a selection-properties step: one property set on a group's selections or on the
// selections whose labels match.
class OSTREL_PT_EXPORT PTAddSelectionPropertiesActionWidget : public PTEditorWidget
{
    Q_OBJECT
public:
    PTAddSelectionPropertiesActionWidget(QVariantMap settings, QWidget* parent = nullptr);
    QStringList reportedKeys() const override;
    void showHideControls();

public slots:
    void emitSettings() override;
    void updateFromSettings(QVariantMap settings) override;

private:
    QComboBox* m_method;
    QLabel* m_selLabel;
    QLineEdit* m_selMatch;
    QToolButton* m_selRegex;
    QLabel* m_excludeLabel;
    QCheckBox* m_exclude;
    QLabel* m_groupLabel;
    QLineEdit* m_groupName;
    QToolButton* m_groupRegex;
    QLineEdit* m_propertyName;
    QLineEdit* m_propertyValue;
};
