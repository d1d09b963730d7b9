#include "ptdialogs.h"

#include "commonui/frontdialogs.h"

#include <QGuiApplication>
#include <QInputDialog>
#include <QLineEdit>

#include <mutex>

namespace {
std::mutex g_lock;
PTDialogs::Answerer g_answerer;

PTDialogs::Answerer answerer()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_answerer;
}

// Offscreen nobody can close a dialog: it would wait for ever, so it counts as cancelled.
bool nobodyToAsk()
{
    return QGuiApplication::platformName() == QLatin1String("offscreen");
}
} // namespace

void PTDialogs::setAnswerer(Answerer a)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_answerer = std::move(a);
}

PTDialogAnswer PTDialogs::getText(QWidget* parent, const QString& title, const QString& label, const QString& text)
{
    PTDialogRequest r;
    r.kind = PTDialogRequest::Text;
    r.title = title;
    r.label = label;
    r.text = text;
    if (const Answerer a = answerer()) return a(r);
    PTDialogAnswer answer;
    if (nobodyToAsk()) return answer;
    bool ok = false;
    answer.text = frontdialogs::getText(parent, title, label, QLineEdit::Normal, text, &ok);
    answer.accepted = ok;
    return answer;
}

bool PTDialogs::question(QWidget* parent, const QString& title, const QString& text, bool yesIsDefault)
{
    PTDialogRequest r;
    r.kind = PTDialogRequest::Question;
    r.title = title;
    r.label = text;
    if (const Answerer a = answerer()) return a(r).accepted;
    if (nobodyToAsk()) return false;
    return frontdialogs::question(parent, title, text, QMessageBox::Yes | QMessageBox::No,
                                 yesIsDefault ? QMessageBox::Yes : QMessageBox::No)
           == QMessageBox::Yes;
}

void PTDialogs::information(QWidget* parent, const QString& title, const QString& text)
{
    PTDialogRequest r;
    r.kind = PTDialogRequest::Information;
    r.title = title;
    r.label = text;
    if (const Answerer a = answerer()) {
        a(r);
        return;
    }
    if (nobodyToAsk()) return;
    frontdialogs::information(parent, title, text, QMessageBox::Ok);
}
