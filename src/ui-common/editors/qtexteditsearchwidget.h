#pragma once

#include "ostrelui_global.h"

#include <QWidget>

class QComboBox;
class QFrame;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;

// The find and replace bar along the bottom edge of a text editor (its parent). Find mode shows the
// search field and the direction buttons; replace mode adds the replacement field, the case toggle,
// the search mode (plain text, whole words, regular expression) and the replace buttons. The search
// field turns green when a step found the text and red when it did not; searches wrap around.
class OSTREL_UI_COMMON_EXPORT QTextEditSearchWidget : public QWidget
{
    Q_OBJECT
public:
    // The child widgets, by the object names they carry.
    struct Form
    {
        QGridLayout* gridLayout = nullptr;
        QPushButton* closeButton = nullptr;
        QLabel* searchLabel = nullptr;
        QLineEdit* searchLineEdit = nullptr;
        QPushButton* searchDownButton = nullptr;
        QPushButton* searchUpButton = nullptr;
        QPushButton* replaceToggleButton = nullptr;
        QLabel* replaceLabel = nullptr;
        QLineEdit* replaceLineEdit = nullptr;
        QPushButton* matchCaseSensitiveButton = nullptr;
        QLabel* modeLabel = nullptr;
        QFrame* buttonFrame = nullptr;
        QHBoxLayout* horizontalLayout = nullptr;
        QComboBox* modeComboBox = nullptr;
        QPushButton* replaceButton = nullptr;
        QPushButton* replaceAllButton = nullptr;
    };

    explicit QTextEditSearchWidget(QTextEdit* parent);
    ~QTextEditSearchWidget() override;

    const Form& form() const { return *m_form; }

    // One search step from the editor's cursor; true when it found the text.
    bool findText(bool downwards, bool wrapAround);

public slots:
    void activate();
    void deactivate();
    void doSearchDown();
    void doSearchUp();
    void setReplaceMode(bool enabled);
    void activateReplace();
    bool doReplace(bool forAll);
    bool doReplace() { return doReplace(false); }
    void doReplaceAll();

protected slots:
    void searchLineEditTextChanged(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildForm();
    bool regularExpressionMode() const;

    Form* m_form = nullptr;
    QTextEdit* m_editor = nullptr;
};
