#include "ptdatabaseexportactionwidget.h"

#include "../ptprompts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

PTDatabaseExportActionWidget::PTDatabaseExportActionWidget(QVariantMap settings, QWidget* parent)
    : PTEditorWidget(parent)
{
    setObjectName(QStringLiteral("PTDatabaseExportActionWidget"));
    resize(566, 273);
    auto* form = new QFormLayout(this);
    form->setObjectName(QStringLiteral("formLayout"));
    m_path = new QLineEdit(this);
    m_path->setObjectName(QStringLiteral("dbPathLineEdit"));
    auto* button = browseButton(this, "pathButton");
    auto* row = new QHBoxLayout;
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->addWidget(m_path);
    row->addWidget(button);
    form->addRow(QCoreApplication::translate("PTDatabaseExportActionWidget", "Database"), row);
    updateFromSettings(settings);
    connect(m_path, &QLineEdit::textEdited, this, &PTDatabaseExportActionWidget::emitSettings);
    connect(button, &QToolButton::clicked, this, [this] {
        PTFileRequest r;
        r.kind = PTFileRequest::OpenFile;
        r.caption = QStringLiteral("Select a database file");
        r.folder = QDir::homePath();
        r.filter = QStringLiteral("ostrel database (*.db)");
        const QString chosen = PTPrompts::ask(r).value(0);
        if (chosen.isEmpty()) return;
        m_path->setText(chosen);
        emitSettings();
    });
}

void PTDatabaseExportActionWidget::emitSettings()
{
    emit settingChanged("dbpath", m_path->text());
}

void PTDatabaseExportActionWidget::updateFromSettings(QVariantMap settings)
{
    m_path->setText(settings.value("dbpath").toString());
}
