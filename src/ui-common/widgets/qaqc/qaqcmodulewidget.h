#pragma once

#include "ostrelui_global.h"

#include <QPointer>
#include <QWidget>

#include "widgets/overlaymessage.h"
class QAQCModule;
class QLabel;
class QScrollArea;
class QTextEdit;
class QToolButton;

// The window of one QA/QC module on the QA/QC page: settings, run and report export above the
// module's HTML report, with a banner stating the outcome when the module finishes and, until the
// next run, a summary above the report that names what the module found beyond its thresholds.
// Reports are saved as HTML or printed to PDF.
class OSTREL_UI_COMMON_EXPORT QAQCModuleWidget : public QWidget
{
    Q_OBJECT
public:
    enum ExportType { HTML = 0, PDF = 1 };
    Q_ENUM(ExportType)

    QAQCModuleWidget(QAQCModule* module, QWidget* parent = nullptr);
    ~QAQCModuleWidget() override;

    QAQCModule* module() const;
    void setHtml(const QString& html);
    QTextEdit* reportView() const { return m_textEdit; }
    OverlayMessage* lastBanner() const { return m_banner; }
    QLabel* summaryLabel() const { return m_summary; }
    // The summary's frame: at most a quarter of the window's height, scrolling beyond it, so that the
    // report below keeps the rest however many findings there are.
    QScrollArea* summaryArea() const { return m_summaryArea; }
    // The outcome in words: the status's text, then each warning, alert or error the module
    // reported (which channel, by how much, against which threshold).
    static QString summaryText(int status, const QAQCModule* module);

    // The report with coloured table cells turned black, as it is exported.
    static QString exportableHtml(const QString& html);
    // Runs the module; false (with an error in the log) when it threw.
    static bool runModule(QAQCModule* module);
    // The banner type and text of a status, for a module that judges or one that only shows values;
    // false for a value without a banner.
    static bool bannerFor(int status, int* type, QString* text, bool judges = true);

public slots:
    void showSettings();
    void exportQAQCReport(QAQCModuleWidget::ExportType type);
    // Writes the report to the file without asking; false (with an error in the log) when it could
    // not be written.
    bool saveReport(QAQCModuleWidget::ExportType type, QString fileName);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showBanner(int status);
    void showSummary(int status);
    // Gives the summary's frame the height of its text, up to its share of the window.
    void fitSummary();

    QPointer<QAQCModule> m_module;
    QTextEdit* m_textEdit = nullptr;
    QLabel* m_summary = nullptr;
    QScrollArea* m_summaryArea = nullptr;
    QToolButton* m_settingsButton = nullptr;
    QToolButton* m_runButton = nullptr;
    QToolButton* m_saveButton = nullptr;
    QPointer<OverlayMessage> m_banner;
};
