#pragma once

#include "ostrelui_global.h"
#include "results/result.h"

#include <QAbstractTableModel>
#include <QList>
#include <QPointer>
#include <QSharedPointer>

#include <functional>

class DataManager;
class Selection;
class TimeSeriesData;

// The results page's data table: one row per selection of every group, nine metadata columns, then
// per channel a value column (and, by the display options, an uncertainty and a detection-limit
// column), then one column per associated result. Every cell asks the session's results manager
// for its result afresh; the model owns only the rules that turn a result into text.
class OSTREL_UI_COMMON_EXPORT ResultsTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int selectionRole = Qt::UserRole + 1;
    static constexpr int channelRole = Qt::UserRole + 2;

    struct Column
    {
        QString label;
        std::function<QVariant(const QSharedPointer<Selection>&)> getter;
        QSharedPointer<TimeSeriesData> channel;
    };

    struct ResultParts
    {
        QString valueText;
        QString uncertaintyText;
        QString lodText;
    };

    explicit ResultsTableModel(DataManager* dataManager, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    QSharedPointer<Selection> selectionAtIndex(const QModelIndex& index) const;

    void showErrors();
    void hideErrors();
    void showLODs(bool show, bool longerich, bool howell, bool pettke);
    void setBasicUncert();
    void setPropUncert();
    void setRMincUncert();
    void trimFigures(bool trim);
    void hideResultsBelowLOD(bool hide);
    void setErrorInOwnColumn(bool own);
    void setLODInOwnColumn(bool own);

public slots:
    void resetModel();

private:
    ResultParts resultParts(const Result& result) const;
    QString resultString(const Result& result) const;
    QString kindText() const;
    QStringList usedMethods() const;
    QString keyText(const Column& column) const;

    QPointer<DataManager> m_data;
    QList<QSharedPointer<TimeSeriesData>> m_channels;
    QList<QSharedPointer<Selection>> m_rows;
    QList<Column> m_columns;

    bool m_showErrors = true;
    bool m_showLODs = false;
    bool m_longerich = false;
    bool m_howell = false;
    bool m_pettke = false;
    Result::UncertaintyCombination m_kind = Result::Basic;
    bool m_trim = true;
    bool m_hideBelowLOD = false;
    bool m_errorOwnColumn = false;
    bool m_lodOwnColumn = false;
};
