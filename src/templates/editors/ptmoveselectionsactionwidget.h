#pragma once

#include "pteditorwidget.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

// Settings of a move-selections step: which selections of a group go to another group, by a
// channel's value or uncertainty, a property or the duration.
class OSTREL_PT_EXPORT PTMoveSelectionsActionWidget : public PTEditorWidget
{
    Q_OBJECT
public:
    PTMoveSelectionsActionWidget(QVariantMap settings, QWidget* parent = nullptr);
    QStringList reportedKeys() const override;

public slots:
    void emitSettings() override;
    void updateFromSettings(QVariantMap settings) override;
    void updateGroups();
    void updateChannels();

private:
    void methodChanged(const QString& method);

    QComboBox* m_method;
    QComboBox* m_from;
    QComboBox* m_to;
    QLabel* m_channelLabel;
    QComboBox* m_channel;
    QLabel* m_logicLabel;
    QComboBox* m_logic;
    QLabel* m_propertyLabel;
    QLineEdit* m_property;
    QLabel* m_propertyLogicLabel;
    QComboBox* m_propertyLogic;
    QLineEdit* m_value;
    QCheckBox* m_preserve;
};
