#pragma once

#include "settings/downholesettingswidget.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

class KronviaUComPbine;
class QCPGraph;
class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;

// The settings widget of the common-Pb U-Pb scheme. Its start page edits the scheme's settings
// (every change is written at once; each field shows its setting as its declaration reads it, each
// list offers the declared choices); after stage one it steps through one down-hole fit
// page per ratio, and after the last one it starts stage two and shows the summary page. While a
// stage started here runs (possibly on a pool thread) the pages' controls are disabled, since the
// stage reads the fit records and settings they edit.
class UCPbSettingsWidget : public DownholeSettingsWidget
{
    Q_OBJECT
public:
    explicit UCPbSettingsWidget(KronviaUComPbine* scheme);
    ~UCPbSettingsWidget() override;

    QStackedWidget* stack() const { return m_stack; }

    // The fit page of a ratio (0 to 2), its redraw, and the summary page (GUI thread).
    void setupDHFCPage(int r);
    void updateAndPlotFit(int r);
    void setupSummaryPage();
    bool waitingForFits() const { return m_waitingForFits; }

public slots:
    void startOver();
    void continueClicked();
    void backClicked();

protected:
    DataReductionScheme* editedScheme() const override;
    void setStageControlsEnabled(bool enabled) override;

private:
    void buildStartPage(QWidget* page);
    void bindStartPage();
    void bindFitPage();
    void startStageTwo();
    void showFitFailure();
    void applyEquationChoice(const QString& text);
    // The note under the common-Pb method on the assumption the 208 methods make of thorium.
    void updateCommonPbNote();
    int currentRatio() const;

    QPointer<KronviaUComPbine> m_scheme;
    QLabel* m_ratioLabel = nullptr;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_startPage = nullptr;
    QWidget* m_fitPage = nullptr;
    QPushButton* m_startButton = nullptr;
    QPushButton* m_backButton = nullptr;
    QPushButton* m_continueButton = nullptr;

    // The fit curve of this widget's ratio plot (the scheme's fitGraph while this widget drew last).
    QCPGraph* m_fitGraph = nullptr;
    bool m_waitingForFits = false;
};
