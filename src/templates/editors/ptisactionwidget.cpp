#include "ptisactionwidget.h"

#include "../pteditor.h"
#include "../ptaction.h"
#include "../ptprompts.h"

#include "datamanager/datamanager.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "sessionmanager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const char* kContext = "PTISActionWidget";
QLabel* label(QWidget* parent, const char* name, const char* text)
{
    return PTEditorWidget::namedLabel(parent, name, text, kContext);
}
} // namespace

PTISActionWidget::PTISActionWidget(QVariantMap settings, QWidget* parent)
    : PTEditorWidget(parent)
{
    setObjectName(QStringLiteral("PTISActionWidget"));
    resize(892, 616);
    auto* top = new QVBoxLayout(this);
    auto* first = new QFormLayout;
    first->setObjectName(QStringLiteral("formLayout_2"));
    auto* methodLabel = boldLabel(this, "methodLabel", "Method:", kContext);
    m_method = new QComboBox(this);
    m_method->setObjectName(QStringLiteral("methodComboBox"));
    first->addRow(methodLabel, m_method);
    top->addLayout(first);
    top->addWidget(headingRule(this, nullptr));
    auto* form = new QFormLayout;
    form->setObjectName(QStringLiteral("formLayout"));
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setFormAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_file = new QLineEdit(this);
    m_file->setObjectName(QStringLiteral("fileLineEdit"));
    m_file->setMinimumWidth(250);
    m_fileButton = new QToolButton(this);
    m_fileButton->setObjectName(QStringLiteral("fileButton"));
    m_fileButton->setText(QCoreApplication::translate(kContext, "..."));
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(m_file);
    fileRow->addWidget(m_fileButton);
    form->addRow(label(this, "fileLabel", "File: "), fileRow);
    m_element = new QComboBox(this);
    m_element->setObjectName(QStringLiteral("elementComboBox"));
    m_element->setEditable(true);
    form->addRow(label(this, "elementLabel", "Element: "), m_element);
    m_group = new QComboBox(this);
    m_group->setObjectName(QStringLiteral("groupComboBox"));
    m_group->setEditable(true);
    form->addRow(label(this, "groupLabel", "Selection group: "), m_group);
    m_value = new QLineEdit(this);
    m_value->setObjectName(QStringLiteral("valueLineEdit"));
    form->addRow(label(this, "valueLabel", "Value: "), m_value);
    m_units = new QComboBox(this);
    m_units->setObjectName(QStringLiteral("unitsComboBox"));
    form->addRow(label(this, "unitsLabel", "Units: "), m_units);
    auto* rmsLabel = label(this, "applyToRMsLabel", "Set Element for RMs?");
    rmsLabel->setToolTip(QCoreApplication::translate(
        kContext, "<p>Check this to set the selected element for the Reference Materials as well. The value for this "
                  "element in the Reference Material file will be applied (<i>c.f.</i> 'Use RM IS values in file' below).</p>"));
    m_rms = new QCheckBox(this);
    m_rms->setObjectName(QStringLiteral("applyToRMsCheckBox"));
    form->addRow(rmsLabel, m_rms);
    auto* importLabel = label(this, "importRMISvalsLabel", "Use RM IS values in file?");
    importLabel->setToolTip(QCoreApplication::translate(
        kContext, "<p>Check this box if you want to use the values in the imported file for your Reference Materials "
                  "(instead of their accepted values).</p>"));
    m_importRM = new QCheckBox(this);
    m_importRM->setObjectName(QStringLiteral("importRMISvalsCheckBox"));
    form->addRow(importLabel, m_importRM);
    top->addLayout(form);
    top->addStretch();

    m_method->addItems(layoutItems(PTAction::LoadISValues, "Method"));
    m_units->addItems(layoutItems(PTAction::LoadISValues, "Units"));
    updateFromSettings(settings);

    connect(m_method, &QComboBox::currentTextChanged, this, &PTISActionWidget::emitSettings);
    connect(m_file, &QLineEdit::textChanged, this, &PTISActionWidget::emitSettings);
    connect(m_group, &QComboBox::currentTextChanged, this, &PTISActionWidget::emitSettings);
    connect(m_element, &QComboBox::currentTextChanged, this, &PTISActionWidget::emitSettings);
    connect(m_value, &QLineEdit::textChanged, this, &PTISActionWidget::emitSettings);
    connect(m_units, &QComboBox::currentTextChanged, this, &PTISActionWidget::emitSettings);
    connect(m_rms, &QCheckBox::toggled, this, &PTISActionWidget::emitSettings);
    connect(m_importRM, &QCheckBox::toggled, this, &PTISActionWidget::emitSettings);
    connect(m_method, &QComboBox::currentTextChanged, this, &PTISActionWidget::methodChanged);
    connect(m_fileButton, &QToolButton::clicked, this, &PTISActionWidget::chooseFile);
    connect(Session().data(), &DataManager::selectionGroupsChanged, this, &PTISActionWidget::updateGroups);
    updateGroups();
}

QStringList PTISActionWidget::reportedKeys() const
{
    return {"Method", "File", "Group", "Channel", "Value", "Units", "RMs", "UseImportedRMValues"};
}

void PTISActionWidget::methodChanged(const QString& method)
{
    const bool file = method.contains(QLatin1String("file"));
    m_file->setEnabled(file);
    m_fileButton->setEnabled(file);
    m_importRM->setEnabled(file);
    m_group->setEnabled(!method.contains(QLatin1String("entire")));
    if (method.contains(QLatin1String("selection group"))) {
        m_rms->setEnabled(false);
        m_rms->setChecked(false);
    } else {
        m_rms->setEnabled(true);
    }
}

void PTISActionWidget::chooseFile()
{
    PTFileRequest r;
    r.kind = PTFileRequest::OpenFile;
    r.filter = QStringLiteral("IS file (*.txt *.csv)");
    r.detailView = true;
    QString folder;
    if (!m_file->text().isEmpty()) {
        folder = QFileInfo(m_file->text()).absolutePath();
    } else {
        const QString last = QSettings().value("paths/lastrawdatapath", QDir::home().absolutePath()).toString();
        folder = QFileInfo(last).absolutePath();
    }
    if (!QFileInfo(folder).isDir()) {
        const QString relative = QFileInfo(folder).fileName();
        folder = QFileInfo(relative).isDir() && !relative.isEmpty() ? relative : QDir::homePath();
    }
    r.folder = folder;
    const QStringList chosen = PTPrompts::ask(r);
    if (!chosen.isEmpty()) m_file->setText(chosen.first());
    emitSettings();
}

void PTISActionWidget::updateGroups()
{
    const QString current = m_group->currentText();
    QStringList names = Session().data()->selectionGroupNames();
    names.removeAll(QStringLiteral("Baseline"));
    names.prepend(QStringLiteral("_all_unknowns_"));
    m_group->clear();
    m_group->addItems(names);
    m_group->insertSeparator(m_group->count());
    if (ReferenceMaterialManager* rms = Session().RMs()) m_group->addItems(rms->referenceMaterialNames());
    m_group->setEditText(current);
}

void PTISActionWidget::emitSettings()
{
    emit settingChanged("Method", m_method->currentText());
    emit settingChanged("File", m_file->text());
    emit settingChanged("Group", m_group->currentText());
    emit settingChanged("Channel", m_element->currentText());
    emit settingChanged("Value", m_value->text());
    emit settingChanged("Units", m_units->currentText());
    emit settingChanged("RMs", m_rms->isChecked());
    emit settingChanged("UseImportedRMValues", m_importRM->isChecked());
}

void PTISActionWidget::updateFromSettings(QVariantMap settings)
{
    const int method = m_method->findText(settings.value("Method").toString());
    if (method >= 0) m_method->setCurrentIndex(method);
    m_file->setText(settings.value("File").toString());
    m_group->setEditText(settings.value("Group").toString());
    m_element->setEditText(settings.value("Channel").toString());
    m_value->setText(settings.value("Value").toString());
    const int units = m_units->findText(settings.value("Units").toString());
    if (units >= 0) m_units->setCurrentIndex(units);
    m_rms->setChecked(PTEditors::yesNo(settings.value("RMs")));
    m_importRM->setChecked(PTEditors::yesNo(settings.value("UseImportedRMValues")));
}
