#include "pteditorwidget.h"

#include "../pteditor.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>

PTEditorWidget::PTEditorWidget(QWidget* parent)
    : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Form"));
}

void PTEditorWidget::addStoredItems(QComboBox* box, const QStringList& texts, const char* context)
{
    for (const QString& t : texts) box->addItem(QCoreApplication::translate(context, t.toUtf8().constData()), t);
}

QString PTEditorWidget::storedText(const QComboBox* box)
{
    if (box->isEditable()) return box->currentText();
    const QVariant stored = box->currentData();
    return stored.isValid() ? stored.toString() : box->currentText();
}

bool PTEditorWidget::selectStored(QComboBox* box, const QString& wanted)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i) {
        const QVariant stored = box->itemData(i);
        items << (stored.isValid() ? stored.toString() : box->itemText(i));
    }
    const QString text = PTEditors::canonicalItem(wanted, items);
    for (int i = 0; i < box->count(); ++i) {
        const QVariant stored = box->itemData(i);
        if ((stored.isValid() ? stored.toString() : box->itemText(i)) == text) {
            box->setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

QDoubleSpinBox* PTEditorWidget::secondsBox(QWidget* parent, const char* name, double min, double max, int decimals,
                                           double value)
{
    auto* box = new QDoubleSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setDecimals(decimals);
    box->setRange(min, max);
    box->setSingleStep(1);
    box->setValue(value);
    return box;
}

QStringList PTEditorWidget::layoutItems(int type, const QString& key)
{
    for (const PTEditorField& f : PTEditors::layout(type).fields)
        if (f.key == key) return f.items;
    return QStringList();
}
