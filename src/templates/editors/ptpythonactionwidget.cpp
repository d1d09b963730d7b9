#include "ptpythonactionwidget.h"

#include "../ptprompts.h"
#include "ptcodeeditor.h"

#include "commonui/commonui.h"
#include "editors/pythonedit.h"
#include "editors/scriptsourcepages.h"
#include "widgets/desktopservices.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {
const char* kContext = "PTPythonActionWidget";
}

PTPythonActionWidget::PTPythonActionWidget(QVariantMap settings, QWidget* parent)
    : PTEditorWidget(parent)
{
    setObjectName(QStringLiteral("PTPythonActionWidget"));
    resize(673, 472);
    auto* top = new QVBoxLayout(this);
    top->setObjectName(QStringLiteral("verticalLayout"));
    auto* head = new QHBoxLayout;
    head->setObjectName(QStringLiteral("horizontalLayout"));
    auto* label = boldLabel(this, "label", "Code source:", kContext);
    m_source = new QComboBox(this);
    m_source->setObjectName(QStringLiteral("sourceComboBox"));
    addStoredItems(m_source, {"File", "Code"}, kContext);
    head->addStretch();
    head->addWidget(label);
    head->addWidget(m_source);
    head->addStretch();
    top->addLayout(head);
    top->addWidget(headingRule(this, "line"));

    const ScriptSourcePages pages(this);
    m_stack = pages.stack;
    m_file = pages.fileEdit;
    m_code = pages.codeEdit;
    QToolButton* fileButton = pages.fileButton;
    QToolButton* editButton = pages.editButton;
    pages.fileRow->setSpacing(2);
    pages.fileLabel->setText(QCoreApplication::translate(kContext, "Source file:"));
    for (QToolButton* b : {fileButton, editButton}) b->setText(QStringLiteral("..."));
    m_stack->setCurrentIndex(1);
    top->addWidget(m_stack);

    attachPythonTools(m_code);
    editButton->setIcon(CUI().icon(0xF044, QVariantMap()));
    fileButton->setIcon(CUI().icon(0xF07B, QVariantMap()));

    updateFromSettings(settings);

    connect(m_source, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int index) {
        m_stack->setCurrentIndex(index);
        emitSettings();
    });
    connect(fileButton, &QToolButton::clicked, this, [this] {
        PTFileRequest r;
        r.kind = PTFileRequest::OpenFile;
        r.caption = QStringLiteral("Python Action");
        r.folder = QDir::home().absolutePath();
        r.filter = QStringLiteral("*.py");
        const QString chosen = PTPrompts::ask(r).value(0);
        if (!chosen.isEmpty()) m_file->setText(chosen);
    });
    connect(editButton, &QToolButton::clicked, this,
            [this] { desktop::showUrl(QUrl::fromLocalFile(m_file->text()), this); });
    connect(m_code, &QPlainTextEdit::textChanged, this, &PTPythonActionWidget::emitSettings);
    connect(m_file, &QLineEdit::textChanged, this, &PTPythonActionWidget::emitSettings);
    m_stack->setCurrentIndex(m_source->currentIndex());
}

void PTPythonActionWidget::emitSettings()
{
    emit settingChanged("Code Source", storedText(m_source));
    emit settingChanged("File Path", m_file->text());
    emit settingChanged("Code", m_code->toPlainText());
}

void PTPythonActionWidget::updateFromSettings(QVariantMap settings)
{
    selectStored(m_source, settings.value("Code Source").toString());
    m_file->setText(settings.value("File Path").toString());
    showCode(m_code, settings.value("Code").toString());
}
