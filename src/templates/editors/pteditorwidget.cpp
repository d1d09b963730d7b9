#include "pteditorwidget.h"

#include "../pteditor.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QToolButton>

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

QLabel* PTEditorWidget::namedLabel(QWidget* parent, const char* name, const char* text, const char* context)
{
    auto* label = new QLabel(QCoreApplication::translate(context, text), parent);
    if (name) label->setObjectName(QString::fromLatin1(name));
    return label;
}

QLabel* PTEditorWidget::boldLabel(QWidget* parent, const char* name, const char* text, const char* context)
{
    QLabel* label = namedLabel(parent, name, text, context);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

QComboBox* PTEditorWidget::storedItemsBox(QWidget* parent, const char* name, const QStringList& items,
                                          const char* context)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    addStoredItems(box, items, context);
    return box;
}

QFrame* PTEditorWidget::headingRule(QWidget* parent, const char* name)
{
    auto* line = new QFrame(parent);
    if (name) line->setObjectName(QString::fromLatin1(name));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QToolButton* PTEditorWidget::browseButton(QWidget* parent, const char* name)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(QStringLiteral("..."));
    return button;
}

void PTEditorWidget::showCode(QPlainTextEdit* edit, const QString& code)
{
    if (edit->toPlainText() != code) edit->setPlainText(code);
}

QStringList PTEditorWidget::layoutItems(int type, const QString& key)
{
    for (const PTEditorField& f : PTEditors::layout(type).fields)
        if (f.key == key) return f.items;
    return QStringList();
}
