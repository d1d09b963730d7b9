#pragma once

#include "pteditorwidget.h"

class QLabel;
class QPlainTextEdit;

// The editor of a step whose kind this program cannot make: it says so, and shows the settings the
// step holds unchanged, read-only. It reports nothing: the step keeps what the file holds.
class OSTREL_PT_EXPORT PTUnknownActionWidget : public PTEditorWidget
{
    Q_OBJECT
public:
    PTUnknownActionWidget(QVariantMap settings, QWidget* parent = nullptr);
    QStringList reportedKeys() const override { return {}; }
    QString reportText() const;
    QString settingsText() const;

public slots:
    void emitSettings() override {}
    void updateFromSettings(QVariantMap settings) override;
    // The step's description ("unknown step kind …" and what that means).
    void setReportText(QString text);

private:
    QLabel* m_kind;
    QPlainTextEdit* m_settings;
};
