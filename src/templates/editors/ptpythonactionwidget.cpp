#include "ptpythonactionwidget.h"

#include "../ptprompts.h"
#include "ptcodeeditor.h"

#include "commonui/commonui.h"
#include "editors/pythonedit.h"
#include "widgets/desktopservices.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFormLayout>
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
    auto* label = new QLabel(QCoreApplication::translate(kContext, "Code source:"), this);
    label->setObjectName(QStringLiteral("label"));
    QFont bold = label->font();
    bold.setWeight(75);
    label->setFont(bold);
    m_source = new QComboBox(this);
    m_source->setObjectName(QStringLiteral("sourceComboBox"));
    addStoredItems(m_source, {"File", "Code"}, kContext);
    head->addStretch();
    head->addWidget(label);
    head->addWidget(m_source);
    head->addStretch();
    top->addLayout(head);
    auto* line = new QFrame(this);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    top->addWidget(line);

    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("stackedWidget"));
    auto* filePage = new QWidget(m_stack);
    filePage->setObjectName(QStringLiteral("page"));
    auto* form = new QFormLayout(filePage);
    form->setObjectName(QStringLiteral("formLayout"));
    auto* fileRow = new QHBoxLayout;
    fileRow->setObjectName(QStringLiteral("horizontalLayout_2"));
    fileRow->setSpacing(2);
    m_file = new QLineEdit(filePage);
    m_file->setObjectName(QStringLiteral("fileLineEdit"));
    m_file->setMinimumSize(500, 25);
    auto* fileButton = new QToolButton(filePage);
    fileButton->setObjectName(QStringLiteral("fileButton"));
    fileButton->setText(QStringLiteral("..."));
    fileButton->setFixedSize(25, 25);
    auto* editButton = new QToolButton(filePage);
    editButton->setObjectName(QStringLiteral("editButton"));
    editButton->setText(QStringLiteral("..."));
    editButton->setFixedSize(25, 25);
    fileRow->addWidget(m_file);
    fileRow->addWidget(fileButton);
    fileRow->addWidget(editButton);
    auto* fileLabel = new QLabel(QCoreApplication::translate(kContext, "Source file:"), filePage);
    fileLabel->setObjectName(QStringLiteral("label_2"));
    form->addRow(fileLabel, fileRow);
    auto* codePage = new QWidget(m_stack);
    codePage->setObjectName(QStringLiteral("page_2"));
    auto* codeLayout = new QVBoxLayout(codePage);
    codeLayout->setObjectName(QStringLiteral("verticalLayout_2"));
    m_code = new PythonEdit(codePage);
    m_code->setObjectName(QStringLiteral("codeTextEdit"));
    codeLayout->addWidget(m_code);
    m_stack->addWidget(filePage);
    m_stack->addWidget(codePage);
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
            [this] { desktop::openUrl(QUrl::fromLocalFile(m_file->text())); });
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
    m_code->setPlainText(settings.value("Code").toString());
}
