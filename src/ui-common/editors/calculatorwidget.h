#pragma once

#include "ostrelui_global.h"

#include <QVariantMap>
#include <QWidget>

class CalculatorModel;
class QHBoxLayout;
class QPushButton;
class QTableView;
class QToolButton;
class QVBoxLayout;

// The channel calculator: a table of rows (channel name, expression over the session's channels with
// numpy's functions, type of the new channel) that "Calculate!" evaluates in order, each row showing
// whether it succeeded. Rows are saved to and loaded from calculation files (JSON), with a menu of the
// recently used ones. Works as a window of its own or embedded in a template step's editor, which keeps
// config() and is told of every change by configChanged().
class OSTREL_UI_COMMON_EXPORT CalculatorWidget : public QWidget
{
    Q_OBJECT
public:
    struct Form
    {
        QVBoxLayout* verticalLayout = nullptr;
        QHBoxLayout* horizontalLayout = nullptr;
        QToolButton* addButton = nullptr;
        QToolButton* removeButton = nullptr;
        QToolButton* upButton = nullptr;
        QToolButton* downButton = nullptr;
        QToolButton* saveButton = nullptr;
        QToolButton* loadButton = nullptr;
        QTableView* tableView = nullptr;
        QHBoxLayout* horizontalLayout_2 = nullptr;
        QPushButton* closeButton = nullptr;
        QPushButton* calculateButton = nullptr;
    };

    explicit CalculatorWidget(QWidget* parent = nullptr);
    ~CalculatorWidget() override;

    const Form& form() const { return *m_form; }
    CalculatorModel* model() const { return m_model; }

    void setEmbedded(bool embedded);
    QVariantMap config() const;
    // Replaces the rows; no change is announced (the caller gave them).
    void loadConfig(const QVariantMap& map);
    // Writes the rows to the file (replacing it) and records it among the recent files; false, with
    // an error in the session log, when it cannot be written.
    bool saveCalculationTo(const QString& path);

signals:
    void configChanged();

public slots:
    void calculate();
    void saveCalculation();
    void loadCalculation(const QString& path = QString());
    void updateRecentMenu(const QString& path = QString());

private:
    void buildForm();
    int selectedRow() const;
    void selectRow(int row);

    Form* m_form = nullptr;
    CalculatorModel* m_model = nullptr;
};
