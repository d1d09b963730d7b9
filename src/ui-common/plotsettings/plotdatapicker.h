#pragma once

#include "ostrelui_global.h"
#include "ostreltypes.h"

#include <QDialog>
#include <QSharedPointer>
#include <QStringList>

#include <memory>
#include <tuple>

class DataProvider;
struct ProviderItem;
class QAbstractItemModel;
class QCheckBox;
class QColumnView;
class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QStackedWidget;
class QTableView;
class OstrelArrayTableModel;

// The modal "Data Picker": chooses the X and Y columns of a new graph, of error bars or of a
// gradient graph's colours, each from a node of the data provider's tree (with a preview) or
// calculated (X evenly spaced from a minimum to a maximum, Y a Python expression of x), and the
// plot axis of each. A caller that needs one column hides the other part.
class OSTREL_UI_COMMON_EXPORT OstrelPlotDataPicker : public QDialog
{
    Q_OBJECT
public:
    enum SelectedAxis { Left = 0, Right = 1, Top = 2, Bottom = 3 };
    // The most points a calculated X may have.
    static constexpr int maximumPoints = 10000000;

    explicit OstrelPlotDataPicker(DataProvider* provider, QWidget* parent = nullptr);
    ~OstrelPlotDataPicker() override;

    // (X, Y); a part not chosen gives an empty column. Throws std::runtime_error when the choice
    // is incomplete or the two differ in length.
    std::tuple<QSharedPointer<OstrelArray>, QSharedPointer<OstrelArray>> selectedData();
    // The tree paths of the chosen X and Y nodes (empty when none was chosen).
    std::tuple<QStringList, QStringList> selectedDataPaths() const;

    void setXVisible(bool visible);
    void setYVisible(bool visible);
    bool validSelection() const;
    SelectedAxis xAxis() const { return m_xAxis; }
    SelectedAxis yAxis() const { return m_yAxis; }

    // The calculated Y of the current X, or null with the error text; what OK checks before closing.
    QSharedPointer<OstrelArray> calculatedY(QString* error);
    // The error of the last refused OK, empty when none.
    QString lastError() const;

    void accept() override;

private:
    struct Form;
    void chooseNode(bool isX, const QModelIndex& index);
    void fillPreview(QLabel* label, OstrelArrayTableModel* model, ProviderItem* node);
    void refreshOk();
    void recomputeStep();
    void recomputeNumber();
    int xCount() const;
    QSharedPointer<OstrelArray> xValues() const;

    std::unique_ptr<Form> m_form;
    DataProvider* m_provider = nullptr;
    ProviderItem* m_xItem = nullptr;
    ProviderItem* m_yItem = nullptr;
    bool m_xCalculated = false;
    bool m_yCalculated = false;
    double m_min = 0;
    double m_max = 10;
    double m_stepSize = 1.0;
    int m_numPoints = 10;
    SelectedAxis m_xAxis = Bottom;
    SelectedAxis m_yAxis = Left;
    QString m_expression = QStringLiteral("x");
    std::unique_ptr<QAbstractItemModel> m_model;
    // The Y evaluated when OK was pressed, handed out by selectedData once.
    QSharedPointer<OstrelArray> m_acceptedY;
};
