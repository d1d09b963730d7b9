#pragma once

#include "ostrelui_global.h"
#include "widgets/ostreldialog.h"

class QComboBox;
class QLineEdit;

// The panel of import options shown in the menu of the files browser's "Import file" button: the
// date/time formats of Agilent and X Series II files, the machine name recorded with imported files
// and the language whose locale reads time stamps. It stores the settings only.
class OSTREL_UI_COMMON_EXPORT ImportOptionsDialog : public OstrelDialog
{
    Q_OBJECT
public:
    ImportOptionsDialog();

    // The eight formats both format boxes offer, in their order.
    static QStringList dateFormats();
    // Every key name of QLocale::Language (aliases included), sorted by character code.
    static QStringList languageKeys();

signals:
    void done();

public slots:
    void saveAndImport();
    void saveAndClose();
    void saveSettings();
    void focusOutEvent(QFocusEvent* event) override;

private:
    QComboBox* m_agilentFormatBox = nullptr;
    QComboBox* m_xSeriesFormatBox = nullptr;
    QLineEdit* m_machineNameEdit = nullptr;
    QComboBox* m_localeBox = nullptr;
};
