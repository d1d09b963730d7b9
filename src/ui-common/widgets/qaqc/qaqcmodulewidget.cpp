#include "widgets/qaqc/qaqcmodulewidget.h"

#include "commonui/frontdialogs.h"
#include "log/log.h"
#include "ostrellogging.h"
#include "qaqc/qaqcmodule.h"
#include "qaqc/qaqcreportdocument.h"
#include "widgets/iconbutton.h"
#include "widgets/overlaymessage.h"
#include "writers/outputfile.h"

#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPrinter>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <stdexcept>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

QAQCModuleWidget::QAQCModuleWidget(QAQCModule* module, QWidget* parent) : QWidget(parent), m_module(module)
{
    setObjectName(QStringLiteral("QAQCModuleWidget"));
    resize(457, 360);
    setWindowTitle(tr("Form"));
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(3);
    layout->setContentsMargins(3, 3, 3, 3);
    auto* tools = new QHBoxLayout;
    tools->setObjectName(QStringLiteral("horizontalLayout"));
    const QMargins m = tools->contentsMargins();
    tools->setContentsMargins(m.left(), 0, m.right(), m.bottom());
    auto make = [this](const char* name, const QString& text, const QString& tip, int icon) {
        QToolButton* b = iconButton(this, QLatin1String(name), icon, Qt::ToolButtonTextUnderIcon);
        b->setText(text);
        b->setToolTip(tip);
        return b;
    };
    m_settingsButton = make("settingsButton", tr("Settings"), tr("Adjust settings for this QAQC module"), 0xF013);
    m_runButton = make("runButton", tr("Run"), tr("Run this QAQC module"), 0xF04B);
    m_saveButton = make("saveButton", tr("Export"), tr("Save the QAQC report as html file"), 0xF0C7);
    m_saveButton->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(m_saveButton);
    menu->setObjectName(QStringLiteral("exportMenu"));
    QAction* html = menu->addAction(tr("HTML"));
    html->setObjectName(QStringLiteral("htmlAction"));
    QAction* pdf = menu->addAction(tr("PDF"));
    pdf->setObjectName(QStringLiteral("pdfAction"));
    m_saveButton->setMenu(menu);
    tools->addWidget(m_settingsButton);
    tools->addWidget(m_runButton);
    tools->addStretch();
    tools->addWidget(m_saveButton);
    layout->addLayout(tools);

    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("statusSummary"));
    m_summary->setTextFormat(Qt::PlainText);
    m_summary->setWordWrap(true);
    m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_summary->setContentsMargins(6, 3, 6, 3);
    m_summaryArea = new QScrollArea(this);
    m_summaryArea->setObjectName(QStringLiteral("statusSummaryArea"));
    m_summaryArea->setFrameShape(QFrame::NoFrame);
    m_summaryArea->setWidgetResizable(true);
    m_summaryArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_summaryArea->setWidget(m_summary);
    m_summaryArea->hide();
    layout->addWidget(m_summaryArea);

    m_textEdit = new QTextEdit(this);
    m_textEdit->setObjectName(QStringLiteral("textEdit"));
    m_textEdit->setReadOnly(true);
    // Tables and text fit the page's width; only a figure wider than the view still scrolls.
    m_textEdit->setLineWrapMode(QTextEdit::WidgetWidth);
    layout->addWidget(m_textEdit);
    if (m_module) m_textEdit->setHtml(m_module->html());

    connect(m_settingsButton, &QToolButton::clicked, this, &QAQCModuleWidget::showSettings);
    connect(html, &QAction::triggered, this, [this] { exportQAQCReport(HTML); });
    connect(pdf, &QAction::triggered, this, [this] { exportQAQCReport(PDF); });
    if (m_module) {
        connect(m_runButton, &QToolButton::clicked, this, [this] { runModule(m_module); });
        // Modules may announce from another thread; the window changes on its own thread.
        connect(m_module.data(), &QAQCModule::reportChanged, this, &QAQCModuleWidget::setHtml, Qt::QueuedConnection);
        connect(m_module.data(), &QAQCModule::finished, this,
                [this](QAQCModule::Status status) {
                    showBanner(int(status));
                    showSummary(int(status));
                },
                Qt::QueuedConnection);
    }
}

QAQCModuleWidget::~QAQCModuleWidget() = default;

QAQCModule* QAQCModuleWidget::module() const
{
    return m_module;
}

bool QAQCModuleWidget::runModule(QAQCModule* module)
{
    if (!module) return false;
    // A module's failure is logged; it never leaves a button's or a restore's handler.
    try {
        module->run();
        return true;
    } catch (const std::exception& e) {
        OvLog().errorWithOrigin(QStringLiteral("The QA/QC module %1 failed: %2")
                                    .arg(module->name(), QString::fromLocal8Bit(e.what())),
                                QString::fromLatin1(Q_FUNC_INFO));
        return false;
    }
}

void QAQCModuleWidget::setHtml(const QString& html)
{
    m_textEdit->setHtml(html);
}

bool QAQCModuleWidget::bannerFor(int status, int* type, QString* text, bool judges)
{
    switch (status) {
    case QAQCModule::NotRun:
    case QAQCModule::Success: *type = OverlayMessage::Info; break;
    case QAQCModule::SuccessWithWarnings:
    case QAQCModule::SuccessWithAlerts: *type = OverlayMessage::Warning; break;
    case QAQCModule::Error: *type = OverlayMessage::Error; break;
    default: return false;
    }
    *text = qaqcVerdict(status, judges);
    return true;
}

void QAQCModuleWidget::showBanner(int status)
{
    int type = 0;
    QString text;
    if (!bannerFor(status, &type, &text, !m_module || m_module->judges())) return;
    // One outcome at a time: the banner of an earlier run gives way.
    if (m_banner) m_banner->close();
    auto* banner = new OverlayMessage(m_textEdit, OverlayMessage::MessageType(type), text, 5, 0.8f, 40, 10);
    banner->setObjectName(QStringLiteral("statusBanner"));
    banner->show();
    m_banner = banner;
}

QString QAQCModuleWidget::summaryText(int status, const QAQCModule* module)
{
    int type = 0;
    QString text;
    if (!bannerFor(status, &type, &text, !module || module->judges())) return QString();
    if (!module) return text;
    const QStringList findings = qaqcFindings(module->messages());
    // A long list is cut: the report holds every row.
    constexpr int kShown = 12;
    QStringList lines{text};
    for (int i = 0; i < findings.size() && i < kShown; ++i) lines << QStringLiteral("\u2022 ") + findings.at(i);
    if (findings.size() > kShown) lines << tr("and %n more in the report", nullptr, findings.size() - kShown);
    return lines.join(QLatin1Char('\n'));
}

void QAQCModuleWidget::showSummary(int status)
{
    const QString text = summaryText(status, m_module);
    m_summary->setText(text);
    m_summary->setVisible(!text.isEmpty());
    m_summaryArea->setVisible(!text.isEmpty());
    fitSummary();
    // Warnings and alerts in the warning colour of the banners, errors in red; a pass plainly.
    const bool warned = status == QAQCModule::SuccessWithWarnings || status == QAQCModule::SuccessWithAlerts;
    const bool failed = status == QAQCModule::Error;
    m_summary->setStyleSheet(failed   ? QStringLiteral("QLabel { border-left: 4px solid rgb(200, 50, 50); }")
                             : warned ? QStringLiteral("QLabel { border-left: 4px solid rgb(230, 150, 30); }")
                                      : QStringLiteral("QLabel { border-left: 4px solid rgb(60, 150, 80); }"));
}

void QAQCModuleWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitSummary();
}

void QAQCModuleWidget::fitSummary()
{
    if (!m_summaryArea || m_summary->text().isEmpty()) return;
    // The text's height at the width it has (a scroll bar may take some of it), up to a quarter of
    // the window but never less than three lines.
    const int width = std::max(1, m_summaryArea->width() - m_summaryArea->verticalScrollBar()->sizeHint().width());
    const int wanted = m_summary->heightForWidth(width);
    const int share = std::max(height() / 4, 3 * m_summary->fontMetrics().lineSpacing() + 6);
    m_summaryArea->setFixedHeight(std::min(wanted > 0 ? wanted : m_summary->sizeHint().height(), share));
}

void QAQCModuleWidget::showSettings()
{
    if (!m_module) return;
    auto* popup = new QDialog(nullptr, Qt::Popup);
    popup->setObjectName(QStringLiteral("qaqcSettingsPopup"));
    popup->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(popup);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->setSpacing(3);
    QWidget* settings = nullptr;
    try {
        settings = m_module->settingsWidget();
    } catch (const std::exception& e) {
        OvLog().errorWithOrigin(QStringLiteral("The QA/QC module %1 has no settings to show: %2")
                                    .arg(m_module->name(), QString::fromLocal8Bit(e.what())),
                                QString::fromLatin1(Q_FUNC_INFO));
    }
    if (settings) {
        settings->setParent(popup);
        layout->addWidget(settings);
    }
    popup->move(m_settingsButton->mapToGlobal(QPoint(0, m_settingsButton->height())));
    connect(popup, &QDialog::accepted, popup, &QObject::deleteLater);
    connect(popup, &QDialog::rejected, popup, &QObject::deleteLater);
    popup->show();
}

QString QAQCModuleWidget::exportableHtml(const QString& html)
{
    return qaqcPrintableHtml(html);
}

void QAQCModuleWidget::exportQAQCReport(QAQCModuleWidget::ExportType type)
{
    if (!m_module || m_module->html().isEmpty()) return;
    const QString start = QSettings().value(QStringLiteral("paths/lastopensessionpath"), QDir::homePath()).toString();
    const QString fileName = frontdialogs::getSaveFileName(this, tr("Specify a save file"), start);
    if (fileName.isEmpty()) return;
    saveReport(type, fileName);
}

bool QAQCModuleWidget::saveReport(QAQCModuleWidget::ExportType type, QString fileName)
{
    if (!m_module) return false;
    const QString html = exportableHtml(m_module->html());
    if (html.isEmpty()) return false;
    const QString origin = QString::fromLatin1(Q_FUNC_INFO);
    if (type == HTML) {
        if (!fileName.endsWith(QLatin1String("html"), Qt::CaseInsensitive)) fileName += QStringLiteral(".html");
        SafeSaveFile file(fileName);
        const QByteArray document = qaqcReportDocument(*m_module).toUtf8();
        if (!file.open(QIODevice::WriteOnly) || file.write(document) < 0 || !file.commit()) {
            OvLog().errorWithOrigin(QStringLiteral("Error: Could not write QAQC results to file \"%1\".").arg(fileName),
                                    origin);
            return false;
        }
    } else {
        if (!fileName.endsWith(QLatin1String("pdf"), Qt::CaseInsensitive)) fileName += QStringLiteral(".pdf");
        const QString kept = m_module->html();
        // Printed to a file of its own first: a failed print leaves an earlier file as it was, and an
        // old file cannot pass for the new one.
        ReplacementFile partial(fileName);
        bool ok = true;
        try {
            const QString partialName = partial.create();
            // The same document as the HTML file: the verdict and the findings above the report.
            m_textEdit->setHtml(qaqcReportDocument(*m_module));
            QPrinter printer(QPrinter::HighResolution);
            printer.setPageSize(QPageSize(QPageSize::A4));
            printer.setColorMode(QPrinter::Color);
            printer.setPageOrientation(QPageLayout::Landscape);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(partialName);
            m_textEdit->document()->print(&printer);
            m_textEdit->setHtml(kept);
            ok = printer.printerState() != QPrinter::Error && QFileInfo(partialName).size() > 0;
            if (ok) partial.commit();
        } catch (const std::exception&) {
            ok = false;
        }
        if (!ok) {
            OvLog().errorWithOrigin(QStringLiteral("Error: Could not write QAQC results to file \"%1\".").arg(fileName),
                                    origin);
            return false;
        }
    }
    OvLog().information(QStringLiteral("Saved QAQC results to %1").arg(fileName));
    qCDebug(lcPlugins) << "Saved QAQC results to" << fileName;
    return true;
}
