#include "ptsavesessionactionwidget.h"

#include "../ptprompts.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const char* kContext = "PTSaveSessionActionWidget";
}

PTSaveSessionActionWidget::PTSaveSessionActionWidget(QVariantMap settings, QWidget* parent)
    : PTEditorWidget(parent)
{
    setObjectName(QStringLiteral("PTSaveSessionActionWidget"));
    resize(801, 570);
    auto* top = new QVBoxLayout(this);
    top->setObjectName(QStringLiteral("verticalLayout"));
    auto* form = new QFormLayout;
    form->setObjectName(QStringLiteral("formLayout"));
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    form->setFormAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_mode = new QComboBox(this);
    m_mode->setObjectName(QStringLiteral("modeComboBox"));
    addStoredItems(m_mode, {"Specific", "Previously saved", "From imported files", "From imported logs"}, kContext);
    auto* modeLabel = new QLabel(QCoreApplication::translate(kContext, "Naming mode:"), this);
    modeLabel->setObjectName(QStringLiteral("label"));
    form->addRow(modeLabel, m_mode);
    m_pathLabel = new QLabel(QCoreApplication::translate(kContext, "Name and/or path:"), this);
    m_pathLabel->setObjectName(QStringLiteral("pathLabel"));
    m_path = new QLineEdit(this);
    m_path->setObjectName(QStringLiteral("pathLineEdit"));
    m_path->setMinimumWidth(400);
    m_button = browseButton(this, "toolButton");
    auto* row = new QHBoxLayout;
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setContentsMargins(0, 0, row->contentsMargins().right(), row->contentsMargins().bottom());
    row->addWidget(m_path);
    row->addWidget(m_button);
    form->addRow(m_pathLabel, row);
    top->addLayout(form);
    top->addStretch();

    connect(m_mode, qOverload<int>(&QComboBox::activated), this, &PTSaveSessionActionWidget::emitSettings);
    connect(m_path, &QLineEdit::textEdited, this, &PTSaveSessionActionWidget::emitSettings);
    connect(m_button, &QToolButton::clicked, this, &PTSaveSessionActionWidget::setSaveLocation);
    updateFromSettings(settings);
}

void PTSaveSessionActionWidget::applyVisibility()
{
    const bool shown = m_mode->currentIndex() != 1;
    m_pathLabel->setVisible(shown);
    m_path->setVisible(shown);
    m_button->setVisible(shown);
}

void PTSaveSessionActionWidget::emitSettings()
{
    emit settingChanged("Mode", storedText(m_mode));
    emit settingChanged("Path", m_path->text());
    applyVisibility();
}

void PTSaveSessionActionWidget::updateFromSettings(QVariantMap settings)
{
    selectStored(m_mode, settings.value("Mode").toString());
    m_path->setText(settings.value("Path").toString());
    applyVisibility();
}

void PTSaveSessionActionWidget::setSaveLocation()
{
    PTFileRequest r;
    r.folder = QSettings().value("paths/lastprocessingtemplatepath", QDir::home().absolutePath()).toString();
    switch (m_mode->currentIndex()) {
    case 0:
        r.kind = PTFileRequest::SaveFile;
        r.caption = QStringLiteral("Specify session file save location");
        break;
    case 2:
    case 3:
        r.kind = PTFileRequest::Folder;
        r.caption = QStringLiteral("Specify session file path");
        break;
    default: return;
    }
    const QString chosen = PTPrompts::ask(r).value(0);
    if (chosen.isEmpty()) return;
    m_path->setText(chosen);
    emitSettings();
}
