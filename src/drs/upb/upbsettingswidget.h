#pragma once

#include "settings/downholesettingswidget.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

class QComboBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class UPbGeochronology;

// The U-Pb scheme's settings page: a stack whose start page edits the scheme's settings (every change
// is written at once; each field shows its setting as its declaration reads it, each list offers the
// declared choices), with the ratio label and the review buttons of the down-hole fit pages above and
// below it (hidden on the start page).
class UPbSettingsWidget : public DownholeSettingsWidget
{
    Q_OBJECT
public:
    explicit UPbSettingsWidget(UPbGeochronology* scheme);
    ~UPbSettingsWidget() override;

    // The template variant's additions: the fit crops and a typed index channel.
    void addTemplateRows();

    QStackedWidget* stack() const { return m_stack; }

    // The down-hole fit review (pages 1 and 2), on the GUI thread; r is a UPbGeochronology::FitRatio.
    // showFitPage prepares and draws the fit page of a ratio; updateFitPlot refits or re-evaluates its
    // curve and redraws the curve, the trims, the residuals and the quality of fit; showSummaryPage
    // draws every reviewed ratio side by side with a histogram of their residuals.
    void showFitPage(int r);
    void updateFitPlot(int r);
    void showSummaryPage();
    void applyFitTypeChoice(const QString& text);
    // Whether stage 1 ended and waits for the review to start stage 2.
    bool waitingForReview() const { return m_waitingForReview; }

public slots:
    // Back to the start page after a review: hides the review rows and, while a run waits for the
    // review, ends it.
    void startOver();
    void continueReview();
    void goBack();

protected:
    DataReductionScheme* editedScheme() const override;
    void setStageControlsEnabled(bool enabled) override;

private:
    void build();
    void bindFields();
    void bindReview();
    void startStage2();
    void showFitFailure(const QString& text);
    int currentRatio() const;

    QPointer<UPbGeochronology> m_scheme;
    QLabel* m_ratioLabel = nullptr;
    QStackedWidget* m_stack = nullptr;
    QPushButton* m_startButton = nullptr;
    QPushButton* m_backButton = nullptr;
    QPushButton* m_continueButton = nullptr;
    QFormLayout* m_otherForm = nullptr;

    QWidget* m_fitPage = nullptr;
    bool m_waitingForReview = false;
};
