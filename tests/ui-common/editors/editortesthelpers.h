#pragma once

// Helpers of the editor tests (header only).

#include "testenv.h"
#include <QAbstractItemView>
#include <QPainter>
#include <QPixmap>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QWidget>

#include "../uitesthelpers.h"

namespace edittest {

// The character format the highlighter gave the character at pos of the block (the last range that
// covers it wins, as when painting).
inline QTextCharFormat formatAt(const QTextBlock& block, int pos)
{
    QTextCharFormat format;
    for (const QTextLayout::FormatRange& r : block.layout()->formats())
        if (pos >= r.start && pos < r.start + r.length)
            format = r.format;
    return format;
}

// A picture of the window with its pop-up painted where it is on screen.
inline QString saveWithPopup(QWidget* window, QWidget* popup, const QString& name)
{
    QPixmap pixmap = window->grab();
    if (popup && popup->isVisible()) {
        const QPoint at = window->mapFromGlobal(popup->mapToGlobal(QPoint(0, 0)));
        QPixmap composed(pixmap.width(), qMax(pixmap.height(), at.y() + popup->height()));
        composed.fill(Qt::white);
        QPainter painter(&composed);
        painter.drawPixmap(0, 0, pixmap);
        painter.drawPixmap(at, popup->grab());
        painter.end();
        pixmap = composed;
    }
    const QString dir = ostreltest::screenshotDir();
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    pixmap.save(path);
    return path;
}

} // namespace edittest

#include "log/log.h"

namespace edittest {

// Whether the session log holds an error entry whose message contains the text.
inline bool logHasError(const QString& text)
{
    for (const auto& e : OvLog().entries())
        if (e->type() == LogEntry::Error && e->message().contains(text))
            return true;
    return false;
}

} // namespace edittest
