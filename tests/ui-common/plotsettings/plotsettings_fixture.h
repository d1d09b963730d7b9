/*
 * Lets tests drive the plot settings dialog and its data picker without anyone at the screen.
 * FakeProvider offers its columns as a tree once populate has run. Prompts installs handlers in
 * the PlotSettingsPrompts hooks that read its fields when called, so a test sets the fields before
 * triggering the action that asks. picking makes a function for Prompts::pick, which selects
 * leaves through chooseInPicker and accepts the picker. difference walks two stored plot states
 * down to their first mismatch.
 */
#pragma once

// Shared pieces of the plot settings tests: a small data tree, answers to the dialog's questions,
// and a dialog whose protected parts the tests reach.

#include "datamanager/dataprovider.h"
#include "plotsettings/plotdatapicker.h"
#include "plotsettings/plotsettingsdialog.h"
#include "plotsettings/plotsettingsprompts.h"
#include "plotting/ostrelcustomplot.h"

#include <QColumnView>
#include <QDialog>
#include <QGroupBox>
#include <QList>
#include <QPointF>
#include <QVariant>
#include <QVector>
#include <QString>
#include <QStringList>

#include <cmath>
#include <functional>
#include <map>
#include <vector>

namespace plotsettingstest {

// A tree "Samples" with named columns, and "Empty" (a leaf without a getter).
class FakeProvider : public DataProvider
{
public:
    explicit FakeProvider(std::map<QString, std::vector<double>> columns = defaultColumns()) : m_columns(std::move(columns))
    {
    }
    static std::map<QString, std::vector<double>> defaultColumns()
    {
        // X and Y are shuffled alike, so sorting by X gives Y 10, 20, 30. Short has one value
        // fewer than X, and the NaN columns hold their NaN at different positions, first in
        // NaNColour and second in NaNX.
        return {{QStringLiteral("X"), {3, 1, 2}},
                {QStringLiteral("Y"), {30, 10, 20}},
                {QStringLiteral("Colour"), {30, 10, 20}},
                {QStringLiteral("Error"), {0.3, 0.1, 0.2}},
                {QStringLiteral("Short"), {1, 2}},
                {QStringLiteral("Ten"), {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
                {QStringLiteral("NaNColour"), {std::nan(""), 10, 20}},
                {QStringLiteral("NaNX"), {1, std::nan(""), 3}}};
    }
    // Ignores its argument and rebuilds the whole tree on each call.
    void populate(ProviderItem*) override
    {
        qDeleteAll(m_root->children);
        // qDeleteAll frees the items but leaves their pointers in the list, so the list must be
        // cleared before new items are appended. Item pointers taken before a repeated populate
        // must not be used after it.
        m_root->children.clear();
        auto* samples = new ProviderItem(QStringLiteral("Samples"), m_root);
        m_root->children.append(samples);
        // The map iterates in name order, so the leaves run Colour, Error, NaNColour and so on,
        // not in the order they were written above.
        for (const auto& c : m_columns) {
            auto* leaf = new ProviderItem(c.first, samples);
            leaf->description = QStringLiteral("Column %1").arg(c.first);
            leaf->size = int(c.second.size());
            // The getter captures its own copy, so it does not depend on the loop variable or on
            // m_columns, and each call creates a new array.
            const std::vector<double> values = c.second;
            leaf->dataFunction = [values] { return QSharedPointer<OstrelArray>::create(OstrelArray(values)); };
            samples->children.append(leaf);
        }
        auto* empty = new ProviderItem(QStringLiteral("Empty"), m_root);
        empty->description = QStringLiteral("Nothing here");
        // A size is announced although no dataFunction is set, so a size above zero does not mean
        // that there is data to fetch.
        empty->size = 4;
        m_root->children.append(empty);
    }
    // Looks the leaf up by path, so populate must have run first.
    ProviderItem* leaf(const QString& name) { return get({QStringLiteral("Samples"), name}); }

private:
    std::map<QString, std::vector<double>> m_columns;
};

// Answers the dialog's questions for one test and puts the toolkit's dialogs back afterwards.
// Every error shown is recorded.
struct Prompts
{
    // The handlers capture this, so the object has to stay in place for as long as they are
    // installed. Use one at a time: the destructor goes back to the defaults, not to the handlers
    // of an enclosing Prompts.
    Prompts()
    {
        PlotSettingsPrompts::error() = [this](QWidget*, const QString&, const QString& text) { errors << text; };
        PlotSettingsPrompts::run() = [this](QDialog* dialog) {
            // Counts each dialog that was run, including those answered with false.
            ++runs;
            if (auto* picker = qobject_cast<OstrelPlotDataPicker*>(dialog)) {
                // A picker goes to pick and never to onDialog. An unset function answers false,
                // like a cancelled dialog; calling it empty would throw std::bad_function_call.
                if (!pick) return false;
                return pick(picker);
            }
            return onDialog ? onDialog(dialog) : false;
        };
        PlotSettingsPrompts::saveFileName() = [this](QWidget*) { return saveName; };
        PlotSettingsPrompts::openFileName() = [this](QWidget*) { return openName; };
        PlotSettingsPrompts::text() = [this](QWidget*, const QString&, const QString&) { return text; };
        PlotSettingsPrompts::colour() = [this](QWidget*, const QColor&, bool alpha, QColor* chosen) {
            // Recorded before the validity check, so a test can see whether alpha was requested
            // even when the answer is a cancel.
            colourAlpha = alpha;
            // A default QColor is invalid, so a test that sets no colour cancels the question and
            // chosen stays untouched.
            if (!colour.isValid()) return false;
            *chosen = colour;
            return true;
        };
        PlotSettingsPrompts::pen() = [this](QWidget*, const QPen& initial, QPen* chosen) {
            penInitial = initial;
            // NoPen is the initial value and stands for cancel. To answer with a NoPen pen on
            // purpose, set penChosen as well; any other style is returned without it.
            if (pen.style() == Qt::NoPen && !penChosen) return false;
            *chosen = pen;
            return true;
        };
        PlotSettingsPrompts::font() = [this](QWidget*, const QFont&, QFont* chosen) {
            // A font without a family name counts as cancel.
            if (font.family().isEmpty()) return false;
            *chosen = font;
            return true;
        };
    }
    ~Prompts() { PlotSettingsPrompts::restoreDefaults(); }

    std::function<bool(OstrelPlotDataPicker*)> pick;
    std::function<bool(QDialog*)> onDialog;
    QString saveName, openName, text;
    QColor colour;
    bool colourAlpha = false;
    QPen pen = QPen(Qt::NoPen);
    bool penChosen = false;
    QPen penInitial;
    QFont font = QFont(QString());
    QStringList errors;
    int runs = 0;
};

// The dialog with its protected parts in reach.
class Dialog : public OstrelPlotSettingsDialog
{
public:
    using OstrelPlotSettingsDialog::OstrelPlotSettingsDialog;
    using OstrelPlotSettingsDialog::selectedCurve;
    using OstrelPlotSettingsDialog::selectedErrorBar;
    using OstrelPlotSettingsDialog::selectedGraph;
    using OstrelPlotSettingsDialog::selectedLayer;
    using OstrelPlotSettingsDialog::selectedLineItem;
    using OstrelPlotSettingsDialog::selectedRectItem;
    using OstrelPlotSettingsDialog::selectedTextItem;
    using OstrelPlotSettingsDialog::updateItemTree;
};

// The path of the first value in which two plot states differ, empty when they are equal. Numbers
// held as vectors are compared by value (their variants compare by address).
inline QString difference(const QVariant& a, const QVariant& b, const QString& path = QString())
{
    // Descends only when both sides are maps; a map against another type falls through to the
    // plain comparison at the end. With a = {"p": {"q": 1}} and b = {"p": {"q": 2}} the result is
    // "/p/q".
    if (a.userType() == QMetaType::QVariantMap && b.userType() == QMetaType::QVariantMap) {
        const QVariantMap ma = a.toMap(), mb = b.toMap();
        QStringList keys = ma.keys() + mb.keys();
        // A key present in both maps appears twice in the joined list. Joining both lists is what
        // finds keys that only b has.
        keys.removeDuplicates();
        for (const QString& k : keys) {
            if (!ma.contains(k) || !mb.contains(k)) return path + QLatin1Char('/') + k + QStringLiteral(" (missing)");
            const QString d = difference(ma.value(k), mb.value(k), path + QLatin1Char('/') + k);
            if (!d.isEmpty()) return d;
        }
        return QString();
    }
    if (a.userType() == QMetaType::QVariantList && b.userType() == QMetaType::QVariantList) {
        const QVariantList la = a.toList(), lb = b.toList();
        // Checked first, so that la[i] and lb[i] are both in range below.
        if (la.size() != lb.size()) return path + QStringLiteral(" (list sizes)");
        for (int i = 0; i < la.size(); ++i) {
            const QString d = difference(la[i], lb[i], path + QStringLiteral("[%1]").arg(i));
            if (!d.isEmpty()) return d;
        }
        return QString();
    }
    if (a.userType() == qMetaTypeId<QVector<double>>() && b.userType() == qMetaTypeId<QVector<double>>())
        return a.value<QVector<double>>() == b.value<QVector<double>>() ? QString() : path;
    // QPointF's own equality tolerates tiny rounding differences, unlike the exact comparison of
    // doubles above.
    if (a.userType() == qMetaTypeId<QVector<QPointF>>() && b.userType() == qMetaTypeId<QVector<QPointF>>())
        return a.value<QVector<QPointF>>() == b.value<QVector<QPointF>>() ? QString() : path;
    return a == b ? QString() : path;
}

// Taking maps at the top ensures that a mismatch lies under some key and so has a non-empty path.
// The std::string lets gtest print that path readably.
inline std::string differenceOf(const QVariantMap& a, const QVariantMap& b)
{
    return difference(a, b).toStdString();
}

// Chooses Samples/leaf in the picker's X or Y tree, as a click in its column view does.
inline bool chooseInPicker(OstrelPlotDataPicker* picker, bool x, const QString& leaf)
{
    auto* view = picker->findChild<QColumnView*>(QLatin1String(x ? "xColumnView" : "yColumnView"));
    QAbstractItemModel* model = view->model();
    for (int r = 0; r < model->rowCount(); ++r) {
        const QModelIndex group = model->index(r, 0);
        // Only the rows under a top-level item are compared, and the first match wins. A top-level
        // name such as Empty is therefore not found and gives false.
        for (int c = 0; c < model->rowCount(group); ++c) {
            const QModelIndex index = model->index(c, 0, group);
            if (index.data().toString() == leaf) {
                view->setCurrentIndex(index);
                return true;
            }
        }
    }
    return false;
}

// A picker answer that chooses the given leaves (empty: that part untouched) and presses OK.
inline std::function<bool(OstrelPlotDataPicker*)> picking(const QString& x, const QString& y)
{
    // Captures the names by value, because the returned function is called after the arguments
    // have gone. A leaf that is not found, or a selection the picker calls invalid, returns false
    // without accepting.
    return [x, y](OstrelPlotDataPicker* picker) {
        if (!x.isEmpty() && !chooseInPicker(picker, true, x)) return false;
        if (!y.isEmpty() && !chooseInPicker(picker, false, y)) return false;
        if (!picker->validSelection()) return false;
        picker->accept();
        // Reads the result back, so the answer is true only if accept really left the dialog
        // accepted.
        return picker->result() == QDialog::Accepted;
    };
}

// What a click on a checkable group box's title does: flip the state, then announce the click.
inline void clickBox(QGroupBox* box)
{
    // setChecked emits toggled but not clicked, so clicked is emitted by hand. The state changes
    // first, so a handler receives the new value: a checked box announces false.
    box->setChecked(!box->isChecked());
    emit box->clicked(box->isChecked());
}

template <typename T>
T* child(QWidget* parent, const char* name)
{
    // Searches nested children too, and gives null when no child has both this object name and
    // type T.
    return parent->findChild<T*>(QString::fromLatin1(name));
}

} // namespace plotsettingstest
