#pragma once

#include "ostrelui_global.h"

#include <QFrame>

class QHBoxLayout;
class QLabel;
class QPushButton;

// A banner centred near the bottom of its parent: a type icon, a text, optional extra buttons and
// a close button. Closing hides and deletes it; a time-out above 0 closes it that many seconds after
// construction, shown or not. The theme styles it through its "ostrel_type" property.
class OSTREL_UI_COMMON_EXPORT OverlayMessage : public QFrame
{
    Q_OBJECT
public:
    enum MessageType { Info, Question, Warning, Error };
    Q_ENUM(MessageType)

    // The parent must be a widget: the banner's width is a share of the parent's.
    OverlayMessage(QWidget* parent, MessageType type, QString text, int timeoutSeconds, float widthFraction,
                   int height, int bottomMargin);

    QString message() const;
    MessageType type() const { return m_type; }
    QPushButton* closeButton() const { return m_closeButton; }

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void overlayClosed();

public slots:
    void updatePosition();
    void setMessage(const QString& text);
    void setCloseButtonVisible(bool visible);
    // Inserted just before the close button, in call order.
    void addButton(QWidget* button);
    // Shows a hidden banner and hides it again after the time; nothing when it is visible.
    void showBriefly(int howLongInSeconds);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    float m_widthFraction;
    int m_height;
    int m_bottomMargin;
    MessageType m_type;
    int m_timeout;
    QHBoxLayout* m_layout = nullptr;
    QLabel* m_textLabel = nullptr;
    QPushButton* m_closeButton = nullptr;
    int m_placing = 0;
};
