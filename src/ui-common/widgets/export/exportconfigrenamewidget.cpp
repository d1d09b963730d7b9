/*
 * Pops up a name field for an export configuration and hands the result to the favourites model.
 * The constructor keeps its own copy of the configuration and wires the OK button and the Return
 * and Enter keys to the same accept step. Cancel and Escape close the pop-up without touching the
 * model.
 */
#include "widgets/export/exportconfigrenamewidget.h"

#include "models/exportfavoritesmodel.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

ExportConfigRenameWidget::ExportConfigRenameWidget(QVBoxLayout* layout, ExportFavoritesModel* model,
                                                   ExportConfig config)
    : OstrelDialog(layout), m_model(model), m_config(std::move(config))
{
    setObjectName(QStringLiteral("ExportConfigRenameWidget"));
    // Each close() also deletes the dialog, so a caller must not keep a plain pointer to it.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* label = new QLabel(tr("Name"), this);
    m_nameEdit = new QLineEdit(m_config.name, this);
    m_nameEdit->setObjectName(QStringLiteral("nameLineEdit"));
    auto* buttons = new QHBoxLayout;
    m_cancelButton = new QToolButton(this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_cancelButton->setText(tr("Cancel"));
    m_okButton = new QToolButton(this);
    m_okButton->setObjectName(QStringLiteral("okButton"));
    m_okButton->setText(tr("OK"));
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_okButton);
    if (layout) {
        layout->addWidget(label);
        layout->addWidget(m_nameEdit);
        layout->addLayout(buttons);
    }
    m_nameEdit->selectAll();
    m_nameEdit->setFocus();
    connect(m_okButton, &QToolButton::clicked, this, &ExportConfigRenameWidget::accept);
    connect(m_cancelButton, &QToolButton::clicked, this, &QWidget::close);
}

// Compares the typed text with the name received at construction. An unchanged name passes the
// original configuration to updateConfig with its lastUsed as it was; a changed one appends a
// renamed copy stamped with the current time. Without a model it only closes.
void ExportConfigRenameWidget::accept()
{
    if (m_model) {
        if (m_nameEdit->text() == m_config.name) {
            m_model->updateConfig(m_config);
        } else {
            ExportConfig config = m_config;
            config.name = m_nameEdit->text();
            config.lastUsed = QDateTime::currentDateTime();
            m_model->appendConfig(config);
        }
    }
    close();
}

void ExportConfigRenameWidget::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: accept(); break;
    case Qt::Key_Escape: close(); break;
    default: event->ignore(); break;
    }
}
