#pragma once

#include "ostrelui_global.h"
#include "widgets/ostreldialog.h"
#include "widgets/resultswidget.h"

#include <QHash>
#include <QList>
#include <QString>

class QCheckBox;
class QGroupBox;
class QLayout;
class QRadioButton;
class ResultsProxyModel;
class ResultsTableModel;

// The pop-up of the results table's Options button: which channel and group types the table
// shows (as switch records of the filter list), which uncertainties and detection limits appear,
// and how cells are formatted. Every choice is remembered in the data table's option hash, so the
// next pop-up opens as this one was left.
class OSTREL_UI_COMMON_EXPORT ResultOptionsDialog : public OstrelDialog
{
    Q_OBJECT
public:
    ResultOptionsDialog(QLayout* layout, QHash<QString, bool>* options, ResultsTableModel* model,
                        ResultsProxyModel* proxy, QList<ResultsWidget::Filter*>* filters);

    // The control of an option key ("Input", "Show Errors", "Basic Errors", "Longerich LOD", ...),
    // or null; the two group boxes answer for "Show Errors" and "Show LODs".
    QWidget* control(const QString& key) const { return m_controls.value(key); }

private:
    QCheckBox* addTypeBox(QLayout* box, const QString& text, const QString& key, const QString& expression,
                          ResultsWidget::FilterType type);
    void toggleFilter(const QString& expression, ResultsWidget::FilterType type, bool on);
    void lodBoxClicked(bool on);
    bool option(const QString& key) const { return m_options ? m_options->value(key) : false; }
    void setOption(const QString& key, bool value);

    QHash<QString, bool>* m_options = nullptr;
    ResultsTableModel* m_model = nullptr;
    ResultsProxyModel* m_proxy = nullptr;
    QList<ResultsWidget::Filter*>* m_filters = nullptr;
    QHash<QString, QWidget*> m_controls;
    QGroupBox* m_errors = nullptr;
    QGroupBox* m_lods = nullptr;
    QRadioButton* m_basic = nullptr;
    QRadioButton* m_propagated = nullptr;
    QRadioButton* m_rminc = nullptr;
    QCheckBox* m_longerich = nullptr;
    QCheckBox* m_howell = nullptr;
    QCheckBox* m_pettke = nullptr;
    QCheckBox* m_hideBelow = nullptr;
};
