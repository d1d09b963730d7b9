// The Items tab's pages of text, line and rectangle items.
#include "plotsettings/plotsettingsdialog.h"
#include "plotsettings/plotsettingsform.h"
#include "plotsettings/plotsettingsprompts.h"

#include "plotting/penbutton.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QLocale>
#include <QMetaEnum>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QToolButton>

#include <cmath>

namespace {

// Looks an enumeration up by name in a class's meta-object. For an unknown name
// indexOfEnumerator() gives -1 and the result is an invalid QMetaEnum without keys, from which
// fillEnum() adds nothing.
QMetaEnum gadgetEnum(const QMetaObject& gadget, const char* name)
{
    return gadget.enumerator(gadget.indexOfEnumerator(name));
}

// Every key with its value, shown without the first two letters (or as written).
void fillEnum(QComboBox* box, const QMetaEnum& values, int strip)
{
    // The value travels as item data because list position and value can differ:
    // Qt::TexturePattern is 24 but directly follows ConicalGradientPattern, which is 17. With
    // strip 2, "ptPlotCoords" is listed as "PlotCoords".
    for (int i = 0; i < values.keyCount(); ++i)
        box->addItem(QString::fromLatin1(values.key(i)).mid(strip), values.value(i));
}

// Stores the alignments as plain ints, the form in which choose() searches for them and the
// activated handlers read them with toInt(). The labels are translated in the dialog's context,
// since a free function has no tr() of its own.
void fillAlignments(QComboBox* box)
{
    // A number is one vertical plus one horizontal flag, such as 0x42 for AlignBottom (0x40) with
    // AlignRight (0x02). An alignment outside these nine, for example AlignLeft alone, has no
    // entry.
    const std::pair<const char*, int> entries[] = {
        {"Top left", 0x21},     {"Top centre", 0x24},  {"Top right", 0x22},      {"Centre left", 0x81}, {"Centre", 0x84},
        {"Centre right", 0x82}, {"Bottom left", 0x41}, {"Bottom centre", 0x44}, {"Bottom right", 0x42}};
    for (const auto& e : entries)
        box->addItem(QCoreApplication::translate("OstrelPlotSettingsDialog", e.first), e.second);
}

// findData() returns -1 for a value that is not listed, and setCurrentIndex(-1) then shows the box
// empty instead of a wrong entry.
void choose(QComboBox* box, int value) { box->setCurrentIndex(box->findData(value)); }

// A typed coordinate: a number in the C locale, anything else 0 (also an overflowing or undefined
// one, which the library could not place).
double coordinate(const QString& text)
{
    bool ok = false;
    const double v = QLocale::c().toDouble(text.trimmed(), &ok);
    // Half-typed text counts as 0 too: "-" on the way to "-5" moves the item to 0 for a moment.
    // "1e999" and "nan" also end as 0, whether ok or isfinite() turns them down.
    return ok && std::isfinite(v) ? v : 0.0;
}

// QString::number() writes in the C locale, which coordinate() reads back. Six significant digits
// make the field a rounded view: 1234567 is shown as "1.23457e+06".
QString number(double value) { return QString::number(value, 'g', 6); }

// Shows one position of an item. Each coordinate is in the unit of its type, so 0.5 is half a
// pixel or half an axis rect depending on the list beside it. setText() does not emit textEdited,
// so the rounded text is not written back to the item.
void fillPosition(QCPItemPosition* position, QComboBox* xType, QComboBox* yType, QLineEdit* x, QLineEdit* y)
{
    choose(xType, int(position->typeX()));
    choose(yType, int(position->typeY()));
    x->setText(number(position->coords().x()));
    y->setText(number(position->coords().y()));
}

} // namespace

// updateItem() raises m_fillingItem around this call. That is needed because setPlainText() and
// the spin boxes' setValue() emit the same signals as an edit by the user.
void OstrelPlotSettingsDialog::fillTextItemPage(QCPItemText* item)
{
    PlotSettingsForm* f = ui.get();
    f->textItemTextEdit->setPlainText(item->text());
    f->textItemRotationSpinBox->setValue(item->rotation());
    // One number stands for all four margins, and the bottom one is shown. Margins of 2, 4, 6 and
    // 8 (left, top, right, bottom) appear as 8, and changing that to 9 makes all four 9.
    f->textItemPaddingSpinBox->setValue(item->padding().bottom());
    choose(f->textItemAlignComboBox, int(item->textAlignment()));
    f->textItemTextColorButton->setStyleSheet(colourButtonStyle(item->color()));
    f->textItemBackgroundColorButton->setStyleSheet(colourButtonStyle(item->brush().color()));
    f->textItemBorderPenButton->setPen(item->pen());
    choose(f->textItemPosAlignComboBox, int(item->positionAlignment()));
    fillPosition(item->position, f->textItemXTypeComboBox, f->textItemYTypeComboBox, f->textItemXValueLineEdit,
                 f->textItemYValueLineEdit);
}

// Fills the line page from the two end positions, the pen and the head and tail endings. The lists
// must already have their entries, the position types from initTextItemPage() and the ending
// styles from initLineItemPage(), or choose() would leave them empty.
void OstrelPlotSettingsDialog::fillLineItemPage(QCPItemLine* item)
{
    PlotSettingsForm* f = ui.get();
    fillPosition(item->start, f->lineStartXTypeComboBox, f->lineStartYTypeComboBox, f->lineStartXValueLineEdit,
                 f->lineStartYValueLineEdit);
    fillPosition(item->end, f->lineEndXTypeComboBox, f->lineEndYTypeComboBox, f->lineEndXValueLineEdit,
                 f->lineEndYValueLineEdit);
    f->lineItemPenButton->setPen(item->pen());
    choose(f->lineHeadTypeComboBox, int(item->head().style()));
    choose(f->lineTailTypeComboBox, int(item->tail().style()));
    f->lineHeadWidthSpinBox->setValue(item->head().width());
    f->lineHeadLengthSpinBox->setValue(item->head().length());
    f->lineTailWidthSpinBox->setValue(item->tail().width());
    f->lineTailLengthSpinBox->setValue(item->tail().length());
}

// Fills the rectangle page from two opposite corners, the pen and the brush. Brush colour and
// brush style are separate controls here, so a colour can be shown while the style is NoBrush and
// nothing is painted.
void OstrelPlotSettingsDialog::fillRectItemPage(QCPItemRect* item)
{
    PlotSettingsForm* f = ui.get();
    fillPosition(item->topLeft, f->rectTLXTypeComboBox, f->rectTLYTypeComboBox, f->rectTLXValueLineEdit,
                 f->rectTLYValueLineEdit);
    fillPosition(item->bottomRight, f->rectBRXTypeComboBox, f->rectBRYTypeComboBox, f->rectBRXValueLineEdit,
                 f->rectBRYValueLineEdit);
    f->rectItemPenButton->setPen(item->pen());
    f->rectBrushColorButton->setStyleSheet(colourButtonStyle(item->brush().color()));
    choose(f->rectBrushComboBox, int(item->brush().style()));
}

namespace {

// Connects the type list and value field of one coordinate of a position that get() finds on the
// chosen item; act wraps the change in the page's guard and replot.
template <typename Act, typename Get>
void connectCoordinate(QObject* context, QComboBox* type, QLineEdit* value, bool isX, Act act, Get get)
{
    // The lambdas copy what they use, act and get included, because the slots outlive this call
    // and the locals of the page's init method.
    QObject::connect(type, QOverload<int>::of(&QComboBox::activated), context, [=](int index) {
        act([=] {
            if (QCPItemPosition* p = get()) {
                const auto t = QCPItemPosition::PositionType(type->itemData(index).toInt());
                // x and y have separate types, so one may be in plot coordinates and the other an
                // axis rect ratio. On a change of type QCustomPlot keeps the item at its place on
                // the screen where it can and recomputes the coordinate.
                if (isX)
                    p->setTypeX(t);
                else
                    p->setTypeY(t);
            }
        });
    });
    QObject::connect(value, &QLineEdit::textEdited, context, [=](const QString& text) {
        act([=] {
            if (QCPItemPosition* p = get()) {
                const double v = coordinate(text);
                // setCoords() takes both coordinates, so the one not being typed comes from the
                // item and not from its field, which holds six digits and would round it. Typing 3
                // as x for an item at (1, 2.3456789) gives (3, 2.3456789).
                p->setCoords(isX ? v : p->coords().x(), isX ? p->coords().y() : v);
            }
        });
    });
}

} // namespace

// Fills the lists of the text page and connects its controls. It also fills the position type
// lists of the line and rectangle pages, so those pages depend on this method having run before
// they are first shown.
void OstrelPlotSettingsDialog::initTextItemPage()
{
    PlotSettingsForm* f = ui.get();
    fillAlignments(f->textItemAlignComboBox);
    fillAlignments(f->textItemPosAlignComboBox);
    const QMetaEnum types = gadgetEnum(QCPItemPosition::staticMetaObject, "PositionType");
    for (QComboBox* box : {f->textItemXTypeComboBox, f->textItemYTypeComboBox, f->lineStartXTypeComboBox,
                           f->lineStartYTypeComboBox, f->lineEndXTypeComboBox, f->lineEndYTypeComboBox,
                           f->rectTLXTypeComboBox, f->rectTLYTypeComboBox, f->rectBRXTypeComboBox, f->rectBRYTypeComboBox})
        fillEnum(box, types, 2);

    // editsOf() makes slots from handlers that take the chosen item first and then the signal's
    // own argument: none for textChanged, the new value for valueChanged, an unused bool for
    // clicked. It is given a lookup and not a pointer, because the selection changes after the
    // slots are connected.
    const auto onText = editsOf([this] { return selectedTextItem(); });
    connect(f->textItemTextEdit, &QPlainTextEdit::textChanged, this,
            onText([this](QCPItemText* i) { i->setText(ui->textItemTextEdit->toPlainText()); }));
    connect(f->textItemRotationSpinBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            onText([](QCPItemText* i, double v) { i->setRotation(v); }));
    connect(f->textItemPaddingSpinBox, QOverload<int>::of(&QSpinBox::valueChanged), this,
            onText([](QCPItemText* i, int p) { i->setPadding(QMargins(p, p, p, p)); }));
    connect(f->textItemAlignComboBox, QOverload<int>::of(&QComboBox::activated), this, onText([this](QCPItemText* i, int index) {
        i->setTextAlignment(Qt::Alignment(ui->textItemAlignComboBox->itemData(index).toInt()));
    }));
    connect(f->textItemFontButton, &QToolButton::clicked, this, onText([this](QCPItemText* i, bool) {
        QFont font;
        if (PlotSettingsPrompts::font()(this, i->font(), &font)) i->setFont(font);
    }));
    connect(f->textItemTextColorButton, &QToolButton::clicked, this, onText([this](QCPItemText* i, bool) {
        QColor colour;
        if (!PlotSettingsPrompts::colour()(this, i->color(), false, &colour)) return;
        i->setColor(colour);
        ui->textItemTextColorButton->setStyleSheet(colourButtonStyle(colour));
    }));
    connect(f->textItemBackgroundColorButton, &QToolButton::clicked, this, onText([this](QCPItemText* i, bool) {
        QColor colour;
        if (!PlotSettingsPrompts::colour()(this, i->brush().color(), false, &colour)) return;
        QBrush brush = i->brush();
        brush.setColor(colour);
        // A default QBrush has the style NoBrush and paints nothing whatever its colour, so
        // choosing a background colour also makes the brush solid.
        brush.setStyle(Qt::SolidPattern);
        i->setBrush(brush);
        ui->textItemBackgroundColorButton->setStyleSheet(colourButtonStyle(colour));
    }));
    connect(f->textItemBorderPenButton, &QToolButton::clicked, this, onText([this](QCPItemText* i, bool) {
        QPen pen;
        if (!PlotSettingsPrompts::pen()(this, i->pen(), &pen)) return;
        i->setPen(pen);
        ui->textItemBorderPenButton->setPen(pen);
    }));
    connect(f->textItemPosAlignComboBox, QOverload<int>::of(&QComboBox::activated), this,
            onText([this](QCPItemText* i, int index) {
                i->setPositionAlignment(Qt::Alignment(ui->textItemPosAlignComboBox->itemData(index).toInt()));
            }));
    // Guard for the coordinate controls: a change is dropped while updateItem() fills the page or
    // when no text item is chosen, and an accepted one is followed by a replot. The parameter is
    // generic because connectCoordinate() passes a different lambda for type and for value.
    const auto act = [this](auto change) {
        if (m_fillingItem || !selectedTextItem()) return;
        change();
        replot();
    };
    // Finds the position anew for each edit, so that no pointer to an item outlives its selection
    // or its removal from the plot.
    const auto position = [this]() -> QCPItemPosition* {
        QCPItemText* i = selectedTextItem();
        return i ? i->position : nullptr;
    };
    connectCoordinate(this, f->textItemXTypeComboBox, f->textItemXValueLineEdit, true, act, position);
    connectCoordinate(this, f->textItemYTypeComboBox, f->textItemYValueLineEdit, false, act, position);
}

// Fills the ending style lists and connects the line page. The four coordinates use act with
// connectCoordinate(), while pen and endings use slots from editsOf(), which hand the line
// straight to the handler.
void OstrelPlotSettingsDialog::initLineItemPage()
{
    PlotSettingsForm* f = ui.get();
    const QMetaEnum endings = gadgetEnum(QCPLineEnding::staticMetaObject, "EndingStyle");
    fillEnum(f->lineHeadTypeComboBox, endings, 2);
    fillEnum(f->lineTailTypeComboBox, endings, 2);

    const auto act = [this](auto change) {
        if (m_fillingItem || !selectedLineItem()) return;
        change();
        replot();
    };
    const auto start = [this]() -> QCPItemPosition* {
        QCPItemLine* i = selectedLineItem();
        return i ? i->start : nullptr;
    };
    const auto end = [this]() -> QCPItemPosition* {
        QCPItemLine* i = selectedLineItem();
        return i ? i->end : nullptr;
    };
    connectCoordinate(this, f->lineStartXTypeComboBox, f->lineStartXValueLineEdit, true, act, start);
    connectCoordinate(this, f->lineStartYTypeComboBox, f->lineStartYValueLineEdit, false, act, start);
    connectCoordinate(this, f->lineEndXTypeComboBox, f->lineEndXValueLineEdit, true, act, end);
    connectCoordinate(this, f->lineEndYTypeComboBox, f->lineEndYValueLineEdit, false, act, end);

    const auto onLine = editsOf([this] { return selectedLineItem(); });
    connect(f->lineItemPenButton, &QToolButton::clicked, this, onLine([this](QCPItemLine* i, bool) {
        QPen pen;
        if (!PlotSettingsPrompts::pen()(this, i->pen(), &pen)) return;
        i->setPen(pen);
        ui->lineItemPenButton->setPen(pen);
    }));
    // A copy of the ending changes one property and replaces the old one, keeping the others.
    const auto editEnding = [](QCPItemLine* i, bool head, auto change) {
        // The copy also carries what this page does not show, such as the ending's inverted flag.
        // Changing a head's width from 8 to 12 therefore leaves its style, length and inversion
        // alone.
        QCPLineEnding ending = head ? i->head() : i->tail();
        change(ending);
        if (head)
            i->setHead(ending);
        else
            i->setTail(ending);
    };
    // Head and tail get the same three connections. head and type are captured by value, since
    // both are gone when a slot runs.
    for (bool head : {true, false}) {
        QComboBox* type = head ? f->lineHeadTypeComboBox : f->lineTailTypeComboBox;
        connect(type, QOverload<int>::of(&QComboBox::activated), this,
                onLine([type, head, editEnding](QCPItemLine* i, int index) {
                    const auto style = QCPLineEnding::EndingStyle(type->itemData(index).toInt());
                    editEnding(i, head, [style](QCPLineEnding& e) { e.setStyle(style); });
                }));
        connect(head ? f->lineHeadWidthSpinBox : f->lineTailWidthSpinBox,
                QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
                onLine([head, editEnding](QCPItemLine* i, double v) {
                    editEnding(i, head, [v](QCPLineEnding& e) { e.setWidth(v); });
                }));
        connect(head ? f->lineHeadLengthSpinBox : f->lineTailLengthSpinBox,
                QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
                onLine([head, editEnding](QCPItemLine* i, double v) {
                    editEnding(i, head, [v](QCPLineEnding& e) { e.setLength(v); });
                }));
    }
}

// Fills the brush style list and connects the rectangle page. The Qt style names have no
// two-letter prefix, so they are listed in full. The corner type lists have been filled by
// initTextItemPage().
void OstrelPlotSettingsDialog::initRectItemPage()
{
    PlotSettingsForm* f = ui.get();
    fillEnum(f->rectBrushComboBox, QMetaEnum::fromType<Qt::BrushStyle>(), 0);

    const auto act = [this](auto change) {
        if (m_fillingItem || !selectedRectItem()) return;
        change();
        replot();
    };
    // The two corners are edited independently; moving one leaves the other in place, so the
    // rectangle changes its size and does not shift as a whole.
    const auto topLeft = [this]() -> QCPItemPosition* {
        QCPItemRect* i = selectedRectItem();
        return i ? i->topLeft : nullptr;
    };
    const auto bottomRight = [this]() -> QCPItemPosition* {
        QCPItemRect* i = selectedRectItem();
        return i ? i->bottomRight : nullptr;
    };
    connectCoordinate(this, f->rectTLXTypeComboBox, f->rectTLXValueLineEdit, true, act, topLeft);
    connectCoordinate(this, f->rectTLYTypeComboBox, f->rectTLYValueLineEdit, false, act, topLeft);
    connectCoordinate(this, f->rectBRXTypeComboBox, f->rectBRXValueLineEdit, true, act, bottomRight);
    connectCoordinate(this, f->rectBRYTypeComboBox, f->rectBRYValueLineEdit, false, act, bottomRight);

    const auto onRect = editsOf([this] { return selectedRectItem(); });
    connect(f->rectItemPenButton, &QToolButton::clicked, this, onRect([this](QCPItemRect* i, bool) {
        QPen pen;
        if (!PlotSettingsPrompts::pen()(this, i->pen(), &pen)) return;
        i->setPen(pen);
        ui->rectItemPenButton->setPen(pen);
    }));
    connect(f->rectBrushColorButton, &QToolButton::clicked, this, onRect([this](QCPItemRect* i, bool) {
        QColor colour;
        if (!PlotSettingsPrompts::colour()(this, i->brush().color(), false, &colour)) return;
        QBrush brush = i->brush();
        // Unlike the text background, the style is kept here because it has its own list. With
        // NoBrush the new colour becomes visible once another style is chosen.
        brush.setColor(colour);
        i->setBrush(brush);
        ui->rectBrushColorButton->setStyleSheet(colourButtonStyle(colour));
    }));
    connect(f->rectBrushComboBox, QOverload<int>::of(&QComboBox::activated), this, onRect([this](QCPItemRect* i, int index) {
        QBrush brush = i->brush();
        brush.setStyle(Qt::BrushStyle(ui->rectBrushComboBox->itemData(index).toInt()));
        i->setBrush(brush);
    }));
}
