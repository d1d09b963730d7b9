#pragma once

#include "exporter/exportconfig.h"
#include "ostrelui_global.h"

#include <QWidget>

class PythonEdit;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;

// The "Export Script" tab of the export page: a Python script, from a file or typed here, does the
// export. The tab turns the choice into a script configuration (type 2) and reads one back.
class OSTREL_UI_COMMON_EXPORT ExportScriptWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ExportScriptWidget(QWidget* parent = nullptr);
    ~ExportScriptWidget() override;

    // The code a script configuration runs, and the name of where it came from ("File": the script's
    // path and its content; "Code": the configuration's code). False when the script file cannot be
    // read. Agreements to run code are kept under this pair.
    static bool scriptOf(const ExportConfig& config, QString* origin, QString* code);
    // Whether the configuration runs its script file (else its code); the untranslated and the shown
    // entry texts both count.
    static bool runsFile(const ExportConfig& config);

signals:
    void exportClicked(ExportConfig config);
    void makeFavourite(ExportConfig config);

public slots:
    ExportConfig configForScript();
    void setupFromConfig(ExportConfig config);
    void sendExportInfo();
    void sendFavouriteInfo();

protected:
    void changeEvent(QEvent* event) override;

private:
    void buildForm();
    void retranslate();
    void browse();
    // The user made this code here: it runs later without asking.
    void rememberAsConfirmed(const ExportConfig& config);

    QPushButton* m_favButton = nullptr;
    QPushButton* m_exportButton = nullptr;
    QLabel* m_sourceLabel = nullptr;
    QComboBox* m_sourceBox = nullptr;
    QStackedWidget* m_stack = nullptr;
    QLabel* m_fileLabel = nullptr;
    QLineEdit* m_fileEdit = nullptr;
    QToolButton* m_fileButton = nullptr;
    QToolButton* m_editButton = nullptr;
    PythonEdit* m_codeEdit = nullptr;
};
