#include "ptprompts.h"

#include "system/unattended.h"

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QThread>

#include <mutex>

namespace {
std::mutex g_lock;
PTPrompts::Answerer g_answerer;

PTPrompts::Answerer answerer()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_answerer;
}

bool onGuiThread()
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    return app && QThread::currentThread() == app->thread();
}

QStringList withDialog(const PTFileRequest& r)
{
    QFileDialog dialog(nullptr, r.caption, r.folder, r.filter);
    switch (r.kind) {
    case PTFileRequest::OpenFile: dialog.setFileMode(QFileDialog::ExistingFile); break;
    case PTFileRequest::OpenFiles: dialog.setFileMode(QFileDialog::ExistingFiles); break;
    case PTFileRequest::Folder:
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        break;
    case PTFileRequest::SaveFile:
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        break;
    }
    if (r.detailView) dialog.setViewMode(QFileDialog::Detail);
    if (dialog.exec() != QDialog::Accepted) return QStringList();
    return dialog.selectedFiles();
}
} // namespace

bool PTPrompts::canAsk()
{
    if (!onGuiThread() || unattended::isUnattended()) return false;
    if (answerer()) return true;
    // Offscreen nobody sees a dialog: it would wait for ever.
    return QGuiApplication::platformName() != QLatin1String("offscreen");
}

QStringList PTPrompts::ask(const PTFileRequest& request)
{
    if (!canAsk()) return QStringList();
    if (const Answerer a = answerer()) return a(request);
    return withDialog(request);
}

void PTPrompts::setAnswerer(Answerer a)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_answerer = std::move(a);
}
