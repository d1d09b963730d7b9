/*
 * Builds a two-page stack in one constructor and leaves plain pointers to its controls in public
 * fields. Each control is a child of its page and each page a child of the stack, so Qt's parent
 * chain deletes them; the struct frees nothing and can go before the widgets do.
 */
#include "editors/scriptsourcepages.h"

#include "editors/pythonedit.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

ScriptSourcePages::ScriptSourcePages(QWidget* parent)
{
    stack = new QStackedWidget(parent);
    stack->setObjectName(QStringLiteral("stackedWidget"));

    auto* filePage = new QWidget(stack);
    filePage->setObjectName(QStringLiteral("page"));
    fileForm = new QFormLayout(filePage);
    fileForm->setObjectName(QStringLiteral("formLayout"));
    fileLabel = new QLabel(filePage);
    fileLabel->setObjectName(QStringLiteral("label_2"));
    // Created without a parent: addRow below hands the row to the form, which then owns it.
    fileRow = new QHBoxLayout;
    fileRow->setObjectName(QStringLiteral("horizontalLayout_2"));
    fileEdit = new QLineEdit(filePage);
    fileEdit->setObjectName(QStringLiteral("fileLineEdit"));
    fileEdit->setMinimumSize(500, 25);
    fileButton = new QToolButton(filePage);
    fileButton->setObjectName(QStringLiteral("fileButton"));
    editButton = new QToolButton(filePage);
    editButton->setObjectName(QStringLiteral("editButton"));
    for (QToolButton* b : {fileButton, editButton}) b->setFixedSize(25, 25);
    fileRow->addWidget(fileEdit);
    fileRow->addWidget(fileButton);
    fileRow->addWidget(editButton);
    fileForm->addRow(fileLabel, fileRow);
    // Added before the code page, which gives this page index 0 and makes it the current one.
    stack->addWidget(filePage);

    auto* codePage = new QWidget(stack);
    codePage->setObjectName(QStringLiteral("page_2"));
    auto* codeLayout = new QVBoxLayout(codePage);
    codeLayout->setObjectName(QStringLiteral("verticalLayout_2"));
    codeEdit = new PythonEdit(codePage);
    codeEdit->setObjectName(QStringLiteral("codeTextEdit"));
    codeLayout->addWidget(codeEdit);
    stack->addWidget(codePage);
}
