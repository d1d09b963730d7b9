#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class UPbGeochronology;

// The U-Pb scheme's settings page: a stack whose start page edits the scheme's settings map in place
// (every change is written at once), with the ratio label and the review buttons of the down-hole fit
// pages above and below it (hidden on the start page).
class UPbSettingsWidget : public QWidget
{
    Q_OBJECT
public:
    explicit UPbSettingsWidget(UPbGeochronology* scheme);

    // Fills a choice list: the preferred text (or, when empty, the current one) is selected when it is
    // offered; an empty choice list shows the preferred text alone. Signals are not blocked, so a bound
    // handler sees every text the list passes through.
    static void refillComboBox(QComboBox* combo, const QStringList& choices, const QString& preferred);

    // The template variant's additions: the fit crops and a typed index channel.
    void addTemplateRows();

    QStackedWidget* stack() const { return m_stack; }

public slots:
    // Back to the start page after a review: hides the review rows and ends the waiting run.
    void startOver();

private:
    void build();
    void bindFields();
    QVariant& setting(const QString& key);
    void showRow(QWidget* label, QWidget* field, bool visible);

    QPointer<UPbGeochronology> m_scheme;
    QLabel* m_ratioLabel = nullptr;
    QStackedWidget* m_stack = nullptr;
    QPushButton* m_startButton = nullptr;
    QPushButton* m_backButton = nullptr;
    QPushButton* m_continueButton = nullptr;
    QFormLayout* m_otherForm = nullptr;
};
