#pragma once

#include "exporter/exportconfig.h"
#include "ostrelui_global.h"
#include "widgets/ostreldialog.h"

class ExportFavoritesModel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

// The small name pop-up in which a configuration is stored as a favourite: the same name replaces
// the favourite it came from, a new name adds a further favourite.
class OSTREL_UI_COMMON_EXPORT ExportConfigRenameWidget : public OstrelDialog
{
    Q_OBJECT
public:
    ExportConfigRenameWidget(QVBoxLayout* layout, ExportFavoritesModel* model, ExportConfig config);

    QLineEdit* nameEdit() const { return m_nameEdit; }

public slots:
    void accept();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    ExportFavoritesModel* m_model;
    ExportConfig m_config;
    QLineEdit* m_nameEdit = nullptr;
    QToolButton* m_cancelButton = nullptr;
    QToolButton* m_okButton = nullptr;
};
