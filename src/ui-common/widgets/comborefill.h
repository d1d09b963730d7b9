#pragma once

#include <QComboBox>
#include <QSignalBlocker>
#include <QStringList>

// Offers a list anew (the session's channels after its data changed), keeping the text shown where it
// is still offered; an editable box keeps a typed text too. A handler bound to the box hears only of a
// text shown in place of one gone, not of every text the box passes through as it is filled: a run
// that makes channels changes no setting.
inline void refillKeepingText(QComboBox* box, const QStringList& names)
{
    const QString text = box->currentText();
    {
        const QSignalBlocker quiet(box);
        box->clear();
        box->addItems(names);
        const int at = names.indexOf(text);
        if (at >= 0)
            box->setCurrentIndex(at);
        else if (box->isEditable())
            box->setEditText(text);
    }
    if (box->currentText() != text) emit box->currentTextChanged(box->currentText());
}
