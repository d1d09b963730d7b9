#include "widgets/ostreldialog.h"

#include <QGroupBox>
#include <QLayout>

OstrelDialog::OstrelDialog(QLayout* layout) : QWidget(nullptr)
{
    if (layout) setLayout(layout);
    setWindowFlags(Qt::Popup);
    setFocus(Qt::OtherFocusReason);
}

void OstrelDialog::focusOutEvent(QFocusEvent*)
{
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child->hasFocus()) return;
        if (qobject_cast<QGroupBox*>(child))
            for (QWidget* field : child->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
                if (field->hasFocus()) return;
    }
    deleteLater();
}
