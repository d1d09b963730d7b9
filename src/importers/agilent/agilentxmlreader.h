#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>

class QXmlStreamReader;

// Reads one of the XML files of an Agilent data folder into a hash of records (each a hash of texts):
// "sample_info.xml" gives one record per field keyed by the field's name, plus the file's version;
// "AcqMethod.xml" gives one record per measured element keyed by its channel name.
class AgilentXmlReader : public QObject
{
    Q_OBJECT
public:
    AgilentXmlReader(QObject* parent, const QString& path);

    // Reads the file once and returns the result, owned by the reader. A missing or unreadable file
    // leaves it empty; a malformed one keeps what was read before the fault.
    QHash<QString, QVariant>* read();

private:
    void readSampleInfo(QXmlStreamReader& xml);
    void readField(QXmlStreamReader& xml);
    void readIcpmsElement(QXmlStreamReader& xml);

    QString m_path;
    QHash<QString, QVariant> m_result;
    QHash<QString, int> m_repeats; // element keys taken more than twice, and how often
    bool m_read = false;
};
