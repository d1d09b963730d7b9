#pragma once

#include <QMap>
#include <QStringList>
#include <QWidget>

#include <functional>

class QDialogButtonBox;
class QLabel;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

// The dwell-time editor: the session's input channels (the total beam left out) with their dwell
// times in milliseconds, the measurement's cycle time beside the sum of the dwell times (red when the
// sum is larger), guesses from the channels' own readings, a typed value for the selected channels,
// and OK writing every value back to the channels' "Dwell Time (ms)" property.
class DwellspansWidget : public QWidget
{
    Q_OBJECT
public:
    explicit DwellspansWidget(QWidget* parent = nullptr);

    // A new window when the session has data, else null after telling the user why.
    static DwellspansWidget* open();
    // The value question of "Set selected", replaceable by tests: false when cancelled.
    using ValueQuestion = std::function<bool(QWidget* parent, double* value)>;
    static void setValueQuestion(ValueQuestion question);

    QStringList channelNames() const { return m_channelNames; }
    QMap<QString, double> dwellTimes() const { return m_dwellByChannel; }
    QStringList selectedChannels() const { return m_selectedChannels; }
    QTableWidget* table() const { return m_table; }
    QLabel* totalLabel() const { return m_totalLabel; }
    QLabel* sumLabel() const { return m_sumLabel; }

    // The smallest positive finite step between successive readings, as 1000 / step; false when the
    // readings have no such step.
    static bool guessDwellTime(const QVector<double>& readings, double* guess);

public slots:
    void guessSelected();
    void setSelected();
    void apply();

private:
    void refreshLabels();
    void refreshTable();
    void cellChanged(QTableWidgetItem* item);
    void rebuildSelection();

    QLabel* m_totalLabel = nullptr;
    QLabel* m_sumLabel = nullptr;
    QPushButton* m_guessButton = nullptr;
    QPushButton* m_setButton = nullptr;
    QTableWidget* m_table = nullptr;
    QDialogButtonBox* m_buttonBox = nullptr;
    QStringList m_channelNames;
    QMap<QString, double> m_dwellByChannel;
    QStringList m_selectedChannels;
};
