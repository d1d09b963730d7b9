#include "ptsavelogactionwidget.h"

#include "../pteditor.h"
#include "../ptprompts.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const char* kContext = "PTSaveLogActionWidget";
}

PTSaveLogActionWidget::PTSaveLogActionWidget(QVariantMap, QWidget* parent)
    : PTEditorWidget(parent)
{
    setObjectName(QStringLiteral("PTSaveLogActionWidget"));
    resize(620, 300);
    auto* top = new QVBoxLayout(this);
    top->setObjectName(QStringLiteral("verticalLayout"));
    auto* row1 = new QHBoxLayout;
    row1->setObjectName(QStringLiteral("horizontalLayout"));
    auto* fileLabel = new QLabel(QCoreApplication::translate(kContext, "Save file:"), this);
    fileLabel->setObjectName(QStringLiteral("saveFileLabel"));
    m_path = new QLineEdit(this);
    m_path->setObjectName(QStringLiteral("saveFileLineEdit"));
    auto* button = browseButton(this, "saveFileToolButton");
    row1->addWidget(fileLabel);
    row1->addWidget(m_path);
    row1->addWidget(button);
    auto* row2 = new QHBoxLayout;
    row2->setObjectName(QStringLiteral("horizontalLayout_2"));
    auto* formatLabel = new QLabel(QCoreApplication::translate(kContext, "Format:"), this);
    formatLabel->setObjectName(QStringLiteral("formatLabel"));
    m_excel = new QCheckBox(QCoreApplication::translate(kContext, " Excel"), this);
    m_excel->setObjectName(QStringLiteral("excelCheckBox"));
    m_csv = new QCheckBox(QCoreApplication::translate(kContext, "csv"), this);
    m_csv->setObjectName(QStringLiteral("csvCheckBox"));
    m_json = new QCheckBox(QCoreApplication::translate(kContext, "json"), this);
    m_json->setObjectName(QStringLiteral("jsonCheckBox"));
    row2->addWidget(formatLabel);
    row2->addWidget(m_excel);
    row2->addWidget(m_csv);
    row2->addWidget(m_json);
    row2->addStretch();
    top->addLayout(row1);
    top->addLayout(row2);
    top->addStretch();

    connect(m_path, &QLineEdit::textChanged, this, &PTSaveLogActionWidget::emitSettings);
    for (QCheckBox* b : {m_excel, m_csv, m_json}) connect(b, &QCheckBox::toggled, this, &PTSaveLogActionWidget::emitSettings);
    connect(button, &QToolButton::clicked, this, &PTSaveLogActionWidget::setSaveLocation);
}

void PTSaveLogActionWidget::emitSettings()
{
    emit settingChanged("SaveFilePath", m_path->text());
    emit settingChanged("saveExcelFile", m_excel->isChecked());
    emit settingChanged("saveCSVFile", m_csv->isChecked());
    emit settingChanged("saveJSONFile", m_json->isChecked());
}

void PTSaveLogActionWidget::updateFromSettings(QVariantMap settings)
{
    m_path->setText(settings.value("SaveFilePath").toString());
    m_excel->setChecked(PTEditors::yesNo(settings.value("saveExcelFile")));
    m_csv->setChecked(PTEditors::yesNo(settings.value("saveCSVFile")));
    m_json->setChecked(PTEditors::yesNo(settings.value("saveJSONFile")));
}

void PTSaveLogActionWidget::setSaveLocation()
{
    PTFileRequest r;
    r.kind = PTFileRequest::SaveFile;
    r.caption = QStringLiteral("Specify log file save location");
    r.folder = QSettings().value("paths/lastprocessingtemplatepath", QDir::home().absolutePath()).toString();
    const QString chosen = PTPrompts::ask(r).value(0);
    if (!chosen.isEmpty()) m_path->setText(chosen);
}
