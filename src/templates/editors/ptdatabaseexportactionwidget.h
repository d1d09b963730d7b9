#pragma once

#include "pteditorwidget.h"

class QLineEdit;

// Settings of a database-export step: the database file.
class OSTREL_PT_EXPORT PTDatabaseExportActionWidget : public PTEditorWidget
{
    Q_OBJECT
public:
    PTDatabaseExportActionWidget(QVariantMap settings, QWidget* parent = nullptr);
    QStringList reportedKeys() const override { return {"dbpath"}; }

public slots:
    void emitSettings() override;
    void updateFromSettings(QVariantMap settings) override;

private:
    QLineEdit* m_path;
};
