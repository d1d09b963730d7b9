#include "refsyncrun.h"

#include "referencematerialmanager/referencematerial.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "sessionmanager.h"

#include <QCheckBox>
#include <QDebug>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace {

const QString kJson = QStringLiteral(".json");

RefsyncRun::Ask& ask()
{
    static RefsyncRun::Ask a = [](RefsyncConflictDialog* dialog) { dialog->exec(); };
    return a;
}

// Whether the file holds the material: the JSON read back equals the source's material.
bool holds(const QString& path, const ReferenceMaterial& material)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    if (!doc.isObject())
        return false;
    ReferenceMaterial written;
    try {
        written.read(doc.object());
    } catch (const std::exception&) {
        return false;
    }
    return written.equals(material);
}

} // namespace

RefsyncConflictDialog::RefsyncConflictDialog(const QString& derivedName)
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("A reference material file named %1 already exists at the\nspecified location, "
                                    "please provide a new name or check 'replace'.")
                                     .arg(derivedName)));
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(tr("Name:")));
    m_nameEdit = new QLineEdit(derivedName);
    m_nameEdit->setObjectName(QStringLiteral("nameEdit"));
    m_nameEdit->setSelection(0, qMax(0, derivedName.size() - 5));
    row->addWidget(m_nameEdit);
    m_replaceBox = new QCheckBox(tr("Replace?"));
    m_replaceBox->setObjectName(QStringLiteral("replaceBox"));
    row->addWidget(m_replaceBox);
    layout->addLayout(row);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Abort);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("Skip"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this]() {
        m_outcome = Ok;
        accept();
    });
    connect(buttons->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this, [this]() {
        m_outcome = Skip;
        reject();
    });
    connect(buttons->button(QDialogButtonBox::Abort), &QPushButton::clicked, this, [this]() {
        m_outcome = Abort;
        reject();
    });
}

QString RefsyncConflictDialog::newName() const
{
    return m_nameEdit->text().trimmed();
}

bool RefsyncConflictDialog::replace() const
{
    return m_replaceBox->isChecked();
}

void RefsyncRun::setAsk(Ask a)
{
    ask() = std::move(a);
}

QString RefsyncRun::derivedName(const QString& sourceFileName)
{
    QString name = sourceFileName;
    if (name.endsWith(QLatin1String(".txt")))
        name.chop(4);
    return name + kJson;
}

bool RefsyncRun::isPlainFileName(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           name != QLatin1String(".") && name != QLatin1String("..") && !name.startsWith(QLatin1String("..")) &&
           !name.contains(QLatin1Char(':'));
}

RefsyncRun::Summary RefsyncRun::convert(const QStringList& sources, const QString& folder)
{
    Summary summary;
    if (!QDir().mkpath(folder)) {
        summary.folderError = folder;
        return summary;
    }
    for (int i = 0; i < sources.size(); ++i) {
        const QString& source = sources.at(i);
        if (source.isEmpty())
            continue;
        const QString derived = derivedName(QFileInfo(source).fileName());
        QString destination = QDir(folder).filePath(derived);
        qDebug() << source << derived << destination;

        // A source without any material data would become an empty material.
        const ReferenceMaterial material(source);
        if (material.properties().isEmpty() && material.resultNames().isEmpty()) {
            summary.empty << source;
            continue;
        }
        bool replace = false;
        bool skip = false;
        while (QFileInfo::exists(destination) && !replace && !skip) {
            RefsyncConflictDialog dialog(derived);
            ask()(&dialog);
            switch (dialog.outcome()) {
            case RefsyncConflictDialog::Ok: {
                QString name = dialog.newName();
                if (!name.endsWith(kJson))
                    name += kJson;
                // A typed name stays in the folder: anything with folder parts asks again.
                if (isPlainFileName(name)) {
                    destination = QDir(folder).filePath(name);
                    replace = dialog.replace();
                }
                break;
            }
            case RefsyncConflictDialog::Skip:
                skip = true;
                break;
            case RefsyncConflictDialog::Abort:
                summary.untouched = sources.mid(i);
                return summary;
            }
        }
        if (skip) {
            summary.skipped << source;
            continue;
        }
        if (!destination.endsWith(kJson))
            destination += kJson;
        Session().RMs()->importReferenceMaterial(source, destination);
        if (holds(destination, material))
            summary.converted << QFileInfo(destination).fileName();
        else
            summary.failed << destination;
    }
    return summary;
}

QString RefsyncRun::Summary::text() const
{
    QStringList lines;
    if (!folderError.isEmpty())
        lines << QObject::tr("The reference-material folder %1 could not be made; nothing was converted.").arg(folderError);
    if (!converted.isEmpty())
        lines << QObject::tr("Converted: %1").arg(converted.join(QStringLiteral(", ")));
    if (!skipped.isEmpty())
        lines << QObject::tr("Skipped: %1").arg(skipped.join(QStringLiteral(", ")));
    if (!empty.isEmpty())
        lines << QObject::tr("Not converted, no reference material could be read from: %1").arg(empty.join(QStringLiteral(", ")));
    if (!failed.isEmpty())
        lines << QObject::tr("Could not be written: %1").arg(failed.join(QStringLiteral(", ")));
    if (!untouched.isEmpty())
        lines << QObject::tr("Aborted; not converted: %1").arg(untouched.join(QStringLiteral(", ")));
    if (lines.isEmpty())
        lines << QObject::tr("Nothing was converted.");
    return lines.join(QLatin1Char('\n'));
}
