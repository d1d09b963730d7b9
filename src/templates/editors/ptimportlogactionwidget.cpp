#include "ptimportlogactionwidget.h"

#include "../ptaction.h"
#include "../ptprompts.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace {
const char* kContext = "PTImportLogActionWidget";
QLabel* label(QWidget* parent, const char* name, const char* text)
{
    return PTEditorWidget::namedLabel(parent, name, text, kContext);
}
QComboBox* combo(QWidget* parent, const char* name, const QStringList& items)
{
    return PTEditorWidget::storedItemsBox(parent, name, items, kContext);
}
} // namespace

PTImportLogActionWidget::PTImportLogActionWidget(QVariantMap settings, QWidget* parent)
    : PTEditorWidget(parent)
{
    setObjectName(QStringLiteral("PTImportLogActionWidget"));
    resize(478, 300);
    auto* form = new QFormLayout(this);
    const int type = PTAction::ImportLaserLog;
    m_pathMethod = combo(this, "pathMethodComboBox", layoutItems(type, "PathMethod"));
    form->addRow(label(this, "pathMethodLabel", "File path method:"), m_pathMethod);
    m_path = new QLineEdit(this);
    m_path->setObjectName(QStringLiteral("pathLineEdit"));
    m_path->setMinimumWidth(300);
    auto* pathButton = browseButton(this, "pathButton");
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(m_path);
    pathRow->addWidget(pathButton);
    form->addRow(label(this, "pathLabel", "Path:"), pathRow);
    m_syncMethod = combo(this, "syncMethodComboBox", layoutItems(type, "SyncMethod"));
    form->addRow(label(this, "syncMethodLabel", "Sync method:"), m_syncMethod);
    m_offsetLabel = label(this, "offsetLabel", "Offset (s):");
    m_offset = secondsBox(this, "offsetSpinBox", -10000000, 10000000, 3, 0);
    m_offset->setSingleStep(0.25);
    form->addRow(m_offsetLabel, m_offset);
    m_ifAlreadyLoaded = combo(this, "ifAlreadyLoadedComboBox", layoutItems(type, "AlreadyLoaded"));
    form->addRow(label(this, "ifAlreadyLoadedLabel", "If already loaded"), m_ifAlreadyLoaded);

    updateFromSettings(settings);

    connect(pathButton, &QToolButton::clicked, this, &PTImportLogActionWidget::promptForPath);
    connect(m_path, &QLineEdit::textChanged, this, &PTImportLogActionWidget::emitSettings);
    connect(m_pathMethod, &QComboBox::currentTextChanged, this, &PTImportLogActionWidget::emitSettings);
    connect(m_syncMethod, &QComboBox::currentTextChanged, this, &PTImportLogActionWidget::emitSettings);
    connect(m_offset, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &PTImportLogActionWidget::emitSettings);
    connect(m_ifAlreadyLoaded, &QComboBox::currentTextChanged, this, &PTImportLogActionWidget::emitSettings);
}

QStringList PTImportLogActionWidget::reportedKeys() const
{
    return {"Path", "PathMethod", "SyncMethod", "Offset", "AlreadyLoaded"};
}

void PTImportLogActionWidget::emitSettings()
{
    emit settingChanged("Path", m_path->text());
    emit settingChanged("PathMethod", storedText(m_pathMethod));
    emit settingChanged("SyncMethod", storedText(m_syncMethod));
    const bool autoSync = storedText(m_syncMethod).contains(QLatin1String("Auto sync"));
    if (autoSync) m_offset->setValue(0);
    m_offset->setEnabled(!autoSync);
    m_offsetLabel->setEnabled(!autoSync);
    emit settingChanged("Offset", m_offset->value());
    emit settingChanged("AlreadyLoaded", storedText(m_ifAlreadyLoaded));
}

void PTImportLogActionWidget::updateFromSettings(QVariantMap settings)
{
    selectStored(m_pathMethod, settings.value("PathMethod").toString());
    m_path->setText(settings.value("Path").toString());
    selectStored(m_syncMethod, settings.value("SyncMethod").toString());
    m_offset->setValue(settings.value("Offset").toDouble());
    selectStored(m_ifAlreadyLoaded, settings.value("AlreadyLoaded").toString());
}

void PTImportLogActionWidget::promptForPath()
{
    PTFileRequest r;
    r.kind = PTFileRequest::OpenFile;
    r.filter = QStringLiteral("Laser log (*.csv)");
    r.detailView = true;
    r.folder = QFileInfo(m_path->text()).isDir() ? m_path->text() : QDir::homePath();
    const QStringList chosen = PTPrompts::ask(r);
    if (!chosen.isEmpty()) m_path->setText(chosen.first());
    emitSettings();
}
