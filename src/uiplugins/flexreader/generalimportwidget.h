#pragma once

#include "flexreadertable.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QToolButton;

// The general import wizard: the layout of one delimited-text file (separator, header lines, time
// column and format, columns to leave out, channel names), a preview of its first lines as they will
// be read, and the import of the whole file into the session's input channels. Problems are shown in
// the window's error line; the window stays open until an import succeeded or the user leaves it.
class GeneralImportWidget : public QWidget
{
    Q_OBJECT

public:
    enum TimeFormat { Seconds = 0, Milliseconds = 1, Full = 2 };
    Q_ENUM(TimeFormat)

    GeneralImportWidget();

    // The file the preview and the import read, as chosen in the file dialog.
    QString filePath() const { return m_path; }
    // Chooses the file as the file dialog does: shown in the path field, the start time taken from the
    // file, the preview redrawn.
    void setFile(const QString& path);

    void chooseFile();
    void updatePreview();
    void getNCTime();
    // Imports the whole file; on success the settings are written and the window closes, otherwise the
    // reason stays in the error line and nothing was imported.
    void runImport();
    // The import itself: the reason it failed, or an empty text. A file read with warnings (a column of
    // no numbers, a delimiter that is also the decimal mark) is not imported the first time: the
    // warnings are the reason, and an Import that meets the same ones again imports it.
    QString processWholeFile();

    // The form as the import reads it.
    flexreader::ImportOptions options() const;
    // The text of the error line (empty when there is no problem).
    QString errorText() const;

private:
    void buildForm();
    void restoreSettings();
    void connectForm();
    void writeSettings();
    void showError(const QString& text);
    void setStartTimeFromFile();

    QString m_path;
    // The warnings of the last import held back for them: an Import that meets the same ones again
    // imports the file as it is read.
    QString m_heldWarnings;
    // True once the user picked a delimiter (in this window, or in an earlier import whose choice was
    // remembered); until then the header line decides.
    bool m_delimiterChosen = false;

    QLineEdit* m_pathLineEdit = nullptr;
    QToolButton* m_pathButton = nullptr;
    QLineEdit* m_machineNameLineEdit = nullptr;
    QComboBox* m_delimiterComboBox = nullptr;
    QComboBox* m_timeFormatComboBox = nullptr;
    QDateTimeEdit* m_dateTimeEdit = nullptr;
    QToolButton* m_ncTimeButton = nullptr;
    QSpinBox* m_headersSkipSpinBox = nullptr;
    QSpinBox* m_timeColSpinBox = nullptr;
    QLineEdit* m_ignoreColLineEdit = nullptr;
    QLineEdit* m_channelRELineEdit = nullptr;
    QCheckBox* m_elementCheckBox = nullptr;
    QSpinBox* m_elementIndexSpinBox = nullptr;
    QCheckBox* m_massCheckBox = nullptr;
    QSpinBox* m_massIndexSpinBox = nullptr;
    QCheckBox* m_determineElementCheckBox = nullptr;
    QCheckBox* m_renameCheckBox = nullptr;
    QTableWidget* m_tableWidget = nullptr;
    QLabel* m_noteLabel = nullptr;
    QLabel* m_errorLabel = nullptr;
    QSpinBox* m_linesPreviewSpinBox = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_importButton = nullptr;
};
