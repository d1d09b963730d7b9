/*
 * Lets code from a file run only after a yes, and remembers that yes. confirm looks for the stored
 * hash first, then asks through the set asker or the message box, and stores the hash only on a
 * yes, so a declined text is asked about again. The agreements live in the settings and are read
 * afresh for each check; the asker is shared by all threads under a mutex.
 */
#include "codeconfirmation.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QGuiApplication>
#include <QMessageBox>
#include <QSettings>
#include <QThread>

#include <mutex>

namespace {

const char* const kKey = "python/confirmedCode";

std::mutex g_askerLock;
CodeConfirmation::Asker g_asker;

} // namespace

bool CodeConfirmation::askWithMessageBox(const QString& origin, const QString& code, QWidget* parent)
{
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(QObject::tr("Run Python code?"));
    box.setText(QObject::tr("The file %1 holds Python code that will run with your rights. Run it only when you "
                            "trust where the file came from.")
                    .arg(origin.toHtmlEscaped()));
    box.setInformativeText(QObject::tr("Show the details to read the code. Run it?"));
    box.setDetailedText(code);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    // Enter falls on No, and any end of the box other than Yes counts as No.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

QString CodeConfirmation::codeHash(const QString& origin, const QString& code)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The name's length first, so that no name and code pair reads as another.
    const QByteArray name = origin.toUtf8();
    // The name "ab" with code "c" hashes "2:abc", "a" with "bc" hashes "1:abc"; without the length
    // both would be "abc". Any change to this form makes the stored agreements unknown, and users
    // are asked again.
    hash.addData(QByteArray::number(name.size()) + ':');
    hash.addData(name);
    hash.addData(code.toUtf8());
    return QString::fromLatin1(hash.result().toHex());
}

bool CodeConfirmation::isConfirmed(const QString& origin, const QString& code)
{
    return QSettings().value(kKey).toStringList().contains(codeHash(origin, code));
}

bool CodeConfirmation::confirm(const QString& origin, const QString& code, QWidget* parent)
{
    // Comes before the thread check, so code agreed to earlier passes on a worker thread too.
    if (isConfirmed(origin, code)) return true;
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread()) return false;
    Asker asker;
    {
        // Copied under the lock and called outside it: an asker that itself calls setAsker would
        // otherwise deadlock.
        std::lock_guard<std::mutex> guard(g_askerLock);
        asker = g_asker;
    }
    // Offscreen nobody sees the box: it would wait for ever, so the code does not run.
    if (!asker && QGuiApplication::platformName() == QLatin1String("offscreen")) return false;
    const bool yes = asker ? asker(origin, code, parent) : askWithMessageBox(origin, code, parent);
    if (!yes) return false;
    markConfirmed(origin, code);
    return true;
}

void CodeConfirmation::markConfirmed(const QString& origin, const QString& code)
{
    QSettings settings;
    QStringList hashes = settings.value(kKey).toStringList();
    const QString hash = codeHash(origin, code);
    if (hashes.contains(hash)) return;
    hashes << hash;
    settings.setValue(kKey, hashes);
}

void CodeConfirmation::setAsker(Asker asker)
{
    std::lock_guard<std::mutex> guard(g_askerLock);
    g_asker = std::move(asker);
}
