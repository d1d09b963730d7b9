#include "ptimportactionwidget.h"

#include "../pteditor.h"
#include "../ptprompts.h"

#include "plugins/pluginmanager.h"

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
const char* kContext = "PTImportActionWidget";
QString tr2(const char* t)
{
    return QCoreApplication::translate(kContext, t);
}
} // namespace

PTImportActionWidget::PTImportActionWidget(QVariantMap settings, QWidget* parent)
    : PTEditorWidget(parent)
{
    setObjectName(QStringLiteral("PTImportActionWidget"));
    resize(576, 498);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setWindowTitle(tr2("Import Action Settings"));
    auto* top = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    top->addLayout(form);
    top->addStretch();

    m_importType = new QComboBox(this);
    m_importType->setObjectName(QStringLiteral("importType"));
    form->addRow(tr2("File or Folder?"), m_importType);

    m_path = new QLineEdit(this);
    m_path->setObjectName(QStringLiteral("path"));
    m_path->setToolTip(tr2("<p>The path can be a series of files or folders separated by semicolons ';'.</p>"
                           "<p>If the path consists of more than one file, Ostrel will attempt to load each of the files.</p>"
                           "<p>If the path consists of a folder or a series of folders, Ostrel will attempt to load each of "
                           "the data files in each of the folders.</p>"));
    auto* pathButton = browseButton(this, "pathButton");
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(m_path);
    pathRow->addWidget(pathButton);
    form->addRow(tr2("Path"), pathRow);

    m_machine = new QLineEdit(this);
    m_machine->setObjectName(QStringLiteral("machine"));
    m_machine->setPlaceholderText(tr2("default"));
    form->addRow(tr2("Machine name"), m_machine);

    m_ifAlreadyLoaded = new QComboBox(this);
    m_ifAlreadyLoaded->setObjectName(QStringLiteral("ifAlreadyLoadedComboBox"));
    addStoredItems(m_ifAlreadyLoaded, {"Ignore", "Warn", "Fail"}, kContext);
    form->addRow(tr2("If already loaded"), m_ifAlreadyLoaded);

    m_libsButton = new QToolButton(this);
    m_libsButton->setObjectName(QStringLiteral("libsButton"));
    m_libsButton->setText(tr2("LIBS"));
    m_libsButton->setCheckable(true);
    m_libsFrame = new QFrame(this);
    m_libsFrame->setObjectName(QStringLiteral("libsFrame"));
    m_libsFrame->setFrameShape(QFrame::NoFrame);
    m_libsFrame->setLineWidth(0);
    auto* libsRow = new QHBoxLayout(m_libsFrame);
    libsRow->setContentsMargins(0, 0, 0, 0);
    libsRow->addWidget(new QLabel(tr2("Preset"), m_libsFrame));
    m_libsComboBox = new QComboBox(m_libsFrame);
    m_libsComboBox->setObjectName(QStringLiteral("libsComboBox"));
    libsRow->addWidget(m_libsComboBox, 1);
    form->addRow(m_libsButton, m_libsFrame);

    addStoredItems(m_importType, {"File", "Folder"}, kContext);
    updateFromSettings(settings);

    connect(m_importType, &QComboBox::textActivated, this, &PTImportActionWidget::emitSettings);
    connect(m_path, &QLineEdit::textEdited, this, &PTImportActionWidget::emitSettings);
    connect(m_machine, &QLineEdit::textEdited, this, &PTImportActionWidget::emitSettings);
    connect(pathButton, &QToolButton::clicked, this, &PTImportActionWidget::promptForPath);
    connect(m_ifAlreadyLoaded, &QComboBox::textActivated, this, &PTImportActionWidget::emitSettings);
    connect(m_libsButton, &QToolButton::clicked, this, [this](bool checked) {
        emitSettings();
        m_libsFrame->setVisible(checked);
    });
    connect(m_libsComboBox, &QComboBox::textActivated, this, &PTImportActionWidget::emitSettings);

    // The presets the LIBS importer keeps, by their key paths below its group.
    QSettings store;
    store.beginGroup(QStringLiteral("LIBSImporter/Presets"));
    m_libsComboBox->addItems(store.allKeys());
    store.endGroup();
}

QStringList PTImportActionWidget::reportedKeys() const
{
    return {"Import Type", "Path", "Machine", "AlreadyLoaded", "LIBS", "LIBSPreset"};
}

void PTImportActionWidget::emitSettings()
{
    emit settingChanged("Import Type", storedText(m_importType));
    emit settingChanged("Path", m_path->text());
    emit settingChanged("Machine", m_machine->text());
    emit settingChanged("AlreadyLoaded", storedText(m_ifAlreadyLoaded));
    emit settingChanged("LIBS", m_libsButton->isChecked());
    emit settingChanged("LIBSPreset", m_libsComboBox->currentText());
}

void PTImportActionWidget::updateFromSettings(QVariantMap settings)
{
    selectStored(m_importType, settings.value("Import Type").toString());
    m_path->setText(settings.value("Path").toString());
    m_machine->setText(settings.value("Machine").toString());
    selectStored(m_ifAlreadyLoaded, settings.value("AlreadyLoaded").toString());
    const int preset = m_libsComboBox->findText(settings.value("LIBSPreset").toString());
    if (preset >= 0) m_libsComboBox->setCurrentIndex(preset);
    m_libsButton->setChecked(PTEditors::yesNo(settings.value("LIBS")));
    m_libsFrame->setVisible(m_libsButton->isChecked());
}

void PTImportActionWidget::promptForPath()
{
    PTFileRequest r;
    r.kind = storedText(m_importType) == QLatin1String("Folder") ? PTFileRequest::Folder : PTFileRequest::OpenFiles;
    r.filter = QStringLiteral("Data (%1)").arg(Plugins().getListOfImportFileTypes());
    r.detailView = true;
    const QString last = QSettings().value("paths/lastrawdatapath", QDir::home().absolutePath()).toString();
    r.folder = QFileInfo(last).isDir() ? last : QDir::homePath();
    const QStringList chosen = PTPrompts::ask(r);
    if (!chosen.isEmpty()) m_path->setText(chosen.join(';'));
    emitSettings();
}
