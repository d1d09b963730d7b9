#include "ptqaqcactionwidget.h"

#include "../pteditor.h"
#include "../ptprompts.h"

#include "plugins/pluginmanager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QSplitter>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const char* kContext = "PTQAQCActionWidget";
QString tr2(const char* t)
{
    return QCoreApplication::translate(kContext, t);
}
QWidget* placeholder(QWidget* parent)
{
    auto* w = new QWidget(parent);
    w->setObjectName(QStringLiteral("widget"));
    w->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    return w;
}
} // namespace

PTQAQCActionWidget::PTQAQCActionWidget(QVariantMap, QWidget* parent)
    : PTEditorWidget(parent)
{
    setObjectName(QStringLiteral("PTQAQCActionWidget"));
    resize(608, 505);
    auto* top = new QVBoxLayout(this);
    top->setObjectName(QStringLiteral("verticalLayout_3"));
    m_splitter = new QSplitter(Qt::Vertical, this);
    m_splitter->setObjectName(QStringLiteral("splitter"));
    auto* upper = new QWidget(m_splitter);
    upper->setObjectName(QStringLiteral("layoutWidget"));
    m_upper = new QVBoxLayout(upper);
    m_upper->setObjectName(QStringLiteral("verticalLayout"));
    m_upper->setContentsMargins(0, 0, 0, 0);
    auto* form = new QFormLayout;
    form->setObjectName(QStringLiteral("formLayout"));
    form->setHorizontalSpacing(6);
    form->setContentsMargins(0, 0, 0, 0);
    auto* label = boldLabel(upper, "label", "Module:", kContext);
    m_module = new QComboBox(upper);
    m_module->setObjectName(QStringLiteral("moduleComboBox"));
    form->addRow(label, m_module);
    m_warnings = new QCheckBox(tr2("Treat warnings as errors"), upper);
    m_warnings->setObjectName(QStringLiteral("warningsCheckBox"));
    form->addRow(QString(), m_warnings);
    auto* saveRow = new QHBoxLayout;
    saveRow->setObjectName(QStringLiteral("fileSaveHLayout"));
    m_fileSave = new QCheckBox(tr2("Save Results To File?"), upper);
    m_fileSave->setObjectName(QStringLiteral("fileSaveCheckBox"));
    m_path = new QLineEdit(upper);
    m_path->setObjectName(QStringLiteral("fileSaveLineEdit"));
    m_pathButton = new QToolButton(upper);
    m_pathButton->setObjectName(QStringLiteral("fileSaveButton"));
    m_pathButton->setText(QStringLiteral("..."));
    saveRow->addWidget(m_fileSave);
    saveRow->addWidget(m_path);
    saveRow->addWidget(m_pathButton);
    form->addRow(QString(), saveRow);
    m_upper->addLayout(form);
    m_upper->addWidget(headingRule(upper, "line"));
    m_moduleWidget = placeholder(upper);
    m_upper->addWidget(m_moduleWidget);
    auto* box = new QGroupBox(tr2("Module report:"), m_splitter);
    box->setObjectName(QStringLiteral("groupBox"));
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setObjectName(QStringLiteral("verticalLayout_2"));
    boxLayout->setContentsMargins(3, 3, 3, 3);
    m_report = new QTextEdit(box);
    m_report->setObjectName(QStringLiteral("outputTextEdit"));
    boxLayout->addWidget(m_report);
    m_splitter->addWidget(upper);
    m_splitter->addWidget(box);
    top->addWidget(m_splitter);

    connect(m_module, &QComboBox::currentTextChanged, this, [this](const QString& text) { emit moduleChanged(text); });
    connect(m_warnings, &QCheckBox::toggled, this, &PTQAQCActionWidget::emitSettings);
    connect(m_fileSave, &QCheckBox::toggled, this, &PTQAQCActionWidget::emitSettings);
    connect(m_path, &QLineEdit::textChanged, this, &PTQAQCActionWidget::emitSettings);
    connect(m_pathButton, &QToolButton::clicked, this, &PTQAQCActionWidget::setFileSaveLocation);
    connect(m_fileSave, &QCheckBox::toggled, this, [this](bool on) {
        m_path->setEnabled(on);
        m_pathButton->setEnabled(on);
    });
    m_pathButton->setEnabled(false);
    m_path->setEnabled(false);
    m_module->addItems(Plugins().qaqcMetaData().keys());
    m_module->setCurrentIndex(-1);
    m_splitter->setSizes({50, 500});
}

void PTQAQCActionWidget::emitSettings()
{
    emit settingChanged("TreatWarningAsError", m_warnings->isChecked());
    emit settingChanged("SaveToFile", m_fileSave->isChecked());
    emit settingChanged("ExportPath", m_path->text());
}

void PTQAQCActionWidget::updateFromSettings(QVariantMap settings)
{
    {
        // Showing the stored module must not switch the step's module.
        const QSignalBlocker block(m_module);
        const int i = m_module->findText(settings.value("ModuleString").toString());
        if (i >= 0) m_module->setCurrentIndex(i);
    }
    m_warnings->setChecked(PTEditors::yesNo(settings.value("TreatWarningAsError")));
    m_path->setText(settings.value("ExportPath").toString());
    m_fileSave->setChecked(PTEditors::yesNo(settings.value("SaveToFile")));
}

void PTQAQCActionWidget::setModuleWidget(QWidget* widget)
{
    QWidget* upper = m_upper->parentWidget();
    if (!widget) widget = placeholder(upper);
    widget->setParent(upper);
    QWidget* old = m_moduleWidget;
    if (old && old != widget) {
        if (QLayoutItem* item = m_upper->replaceWidget(old, widget, Qt::FindChildrenRecursively)) delete item;
        old->hide();
        old->deleteLater();
    } else if (!old) {
        m_upper->insertWidget(2, widget);
    }
    widget->show();
    m_moduleWidget = widget;
}

void PTQAQCActionWidget::setReportText(QString reportText)
{
    m_report->setHtml(reportText);
}

void PTQAQCActionWidget::setFileSaveLocation()
{
    PTFileRequest r;
    r.kind = PTFileRequest::SaveFile;
    r.caption = QStringLiteral("Specify QAQC results file save location");
    r.folder = QSettings().value("paths/lastprocessingtemplatepath", QDir::home().absolutePath()).toString();
    QString name = PTPrompts::ask(r).value(0);
    if (name.isEmpty()) return;
    if (!name.endsWith(QStringLiteral(".html"))) name += QStringLiteral(".html");
    m_path->setText(name);
}
