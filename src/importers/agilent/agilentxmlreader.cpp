#include "agilentxmlreader.h"

#include "ostrellogging.h"

#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

AgilentXmlReader::AgilentXmlReader(QObject* parent, const QString& path)
    : QObject(parent)
    , m_path(path)
{
}

QHash<QString, QVariant>* AgilentXmlReader::read()
{
    if (m_read)
        return &m_result;
    m_read = true;

    if (!QFileInfo::exists(m_path)) {
        qCDebug(lcData) << QStringLiteral("File %1 does not exist.\n").arg(m_path);
        return &m_result;
    }
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCDebug(lcData) << QStringLiteral("Failed to open file %1.\n").arg(m_path);
        return &m_result;
    }

    QXmlStreamReader xml(&file);
    if (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("AcquisitionDataSet")) {
            while (xml.readNextStartElement()) {
                if (xml.name() == QLatin1String("IcpmsElement"))
                    readIcpmsElement(xml);
                else
                    xml.skipCurrentElement();
            }
        } else if (xml.name() == QLatin1String("SampleInfo")) {
            readSampleInfo(xml);
        } else {
            xml.skipCurrentElement();
        }
    }
    if (xml.hasError())
        qCDebug(lcData) << "XML error in" << m_path << "at line" << xml.lineNumber() << ":" << xml.errorString();
    return &m_result;
}

void AgilentXmlReader::readSampleInfo(QXmlStreamReader& xml)
{
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("Version"))
            m_result.insert(QStringLiteral("Sample Info XML Version"), xml.readElementText());
        else if (xml.name() == QLatin1String("Field"))
            readField(xml);
        else
            xml.skipCurrentElement();
    }
}

void AgilentXmlReader::readField(QXmlStreamReader& xml)
{
    QVariantHash field;
    while (xml.readNextStartElement()) {
        const QString key = xml.name().toString();
        field.insert(key, xml.readElementText());
    }
    m_result.insert(field.value(QStringLiteral("Name")).toString(), field);
}

void AgilentXmlReader::readIcpmsElement(QXmlStreamReader& xml)
{
    static const QHash<QString, QString> keys{
        {QStringLiteral("ElementID"), QStringLiteral("Element ID")},
        {QStringLiteral("MZ"), QStringLiteral("Element m/z")},
        {QStringLiteral("DetectorMode"), QStringLiteral("Element detector mode")},
        {QStringLiteral("IntegrationTime"), QStringLiteral("Element dwell time (s)")},
        {QStringLiteral("ElementName"), QStringLiteral("Element symbol")},
    };
    const QString mz = QStringLiteral("Element m/z");
    const QString pre = QStringLiteral("Pre-shift mass");
    const QString post = QStringLiteral("Post-shift mass");
    const QString symbol = QStringLiteral("Element symbol");

    QVariantHash element;
    bool massShifted = false;
    while (xml.readNextStartElement()) {
        const QString name = xml.name().toString();
        if (name == QLatin1String("SelectedMZ")) {
            element.insert(post, element.value(mz).toString());
            element.insert(pre, xml.readElementText());
            massShifted = true;
        } else if (keys.contains(name)) {
            element.insert(keys.value(name), xml.readElementText());
        } else {
            xml.skipCurrentElement();
        }
    }

    const QString sym = element.value(symbol).toString();
    const QString preMass = element.value(pre).toString();
    const QString postMass = element.value(post).toString();
    const QString mass = element.value(mz).toString();
    QString key = sym + (massShifted ? preMass : mass);
    if (m_result.contains(key)) {
        // Without a selected m/z both masses are the measured one.
        const QString second = massShifted ? postMass : mass;
        const QString first = massShifted ? preMass : mass;
        key = sym + second;
        if (m_result.contains(key)) {
            // Then "_2", "_3", … counted per key, so that many repeats stay cheap.
            const QString base = sym + first + QLatin1Char('_') + second;
            key = base;
            int& k = m_repeats[base];
            while (m_result.contains(key))
                key = base + QLatin1Char('_') + QString::number(++k + 1);
        }
    }
    m_result.insert(key, element);
}

#include "moc_agilentxmlreader.cpp"
