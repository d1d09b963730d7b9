#pragma once

#include <QMap>
#include <QStringList>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QDoubleSpinBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QToolButton;

// Copies the files of a resource folder whose names match `patterns` into `destination`, each
// through a temporary file renamed over the old copy, so a failed copy never loses the user's file.
// A destination that names no folder is refused with a log entry. Returns the number copied.
int copyResourceFiles(const QString& resourceFolder, const QString& destination, const QStringList& patterns);

// The preferences window: a searchable list of pages over the settings of the catalogue, loaded when
// it is built and written on Save; language, theme, restored files, warnings and the preferences
// file act at once.
class OstrelPreferences : public QWidget
{
    Q_OBJECT
public:
    explicit OstrelPreferences(QWidget* parent = nullptr);
    ~OstrelPreferences() override;

    void loadSettings();
    void saveSettings();
    void restoreDefaults();

    QListWidget* pageList() const { return m_list; }
    QStackedWidget* pages() const { return m_stack; }
    QLineEdit* filterLineEdit() const { return m_filter; }
    QWidget* noMatchOverlay() const { return m_overlay; }
    QDialogButtonBox* buttonBox() const { return m_buttons; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

protected slots:
    void resetAllWarnings();
    void setPathLocation(QLineEdit* lineEdit, bool append = false);
    void goToPathLocation(QLineEdit* lineEdit);

private:
    QWidget* addPage(const QString& rowText, int glyph, const QString& header, const char* objectName);
    void buildLanguagePage();
    void buildImportPage();
    void buildPathsPage();
    void buildStatsPage();
    void buildStylePage();
    void buildWarningsPage();
    void buildAdvancedPage();
    void fillLists();
    void tag(const char* keywords, std::initializer_list<QWidget*> widgets);
    void search(const QString& text);
    void languageChosen(const QString& name);
    void restore(const QString& which);
    void retranslate();

    template <typename T>
    T* make(const char* objectName, QWidget* parent);

    QListWidget* m_list = nullptr;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_blankPage = nullptr;
    QLineEdit* m_filter = nullptr;
    QWidget* m_overlay = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
    QLabel* m_titleLabel = nullptr;
    bool m_loading = false;
    bool m_listsFilled = false;

    QComboBox* m_language = nullptr;
    QComboBox* m_agilentFormat = nullptr;
    QComboBox* m_agilentXmlField = nullptr;
    QComboBox* m_agilentTimeline = nullptr;
    QComboBox* m_xSeriesFormat = nullptr;
    QComboBox* m_locale = nullptr;
    QComboBox* m_peOptions = nullptr;
    QLabel* m_icpTofChannels = nullptr;
    QComboBox* m_icpTofFormat = nullptr;
    QLabel* m_vitesseChannels = nullptr;
    QCheckBox* m_vitesseSubtracted = nullptr;
    QCheckBox* m_o3NonInputs = nullptr;
    QCheckBox* m_o3Drs = nullptr;
    QCheckBox* m_sessionRM = nullptr;
    QDoubleSpinBox* m_logDuration = nullptr;
    QComboBox* m_eventsToKeep = nullptr;
    QMap<QString, QLineEdit*> m_paths; // key in group "Paths" -> field
    QComboBox* m_baselineStats = nullptr;
    QComboBox* m_normalStats = nullptr;
    QComboBox* m_defaultBaselineStats = nullptr;
    QComboBox* m_defaultNormalStats = nullptr;
    QComboBox* m_baselineSpline = nullptr;
    QComboBox* m_rmSpline = nullptr;
    QComboBox* m_discMode = nullptr;
    QSpinBox* m_timeGap = nullptr;
    QComboBox* m_theme = nullptr;
    QCheckBox* m_colorblind = nullptr;
    QComboBox* m_pythonScheme = nullptr;
    QPushButton* m_pythonFont = nullptr;
    QFormLayout* m_warningsLayout = nullptr;
    QList<QPair<QString, QCheckBox*>> m_warningRows;
    QCheckBox* m_importersMT = nullptr;
    QCheckBox* m_drsMT = nullptr;
    QCheckBox* m_exportersMT = nullptr;
    QCheckBox* m_pythonEnabled = nullptr;
    QLineEdit* m_minSelDuration = nullptr;
    QSpinBox* m_imageLength = nullptr;
    QCheckBox* m_convertWtPc = nullptr;
    QCheckBox* m_isoConcs = nullptr;
};
