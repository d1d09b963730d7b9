#pragma once

#include "agebridgepage.h"

#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

class SelectionGroup;

// The two commands of the Agebridge tool. "Send data" asks for a reference-material or sample group,
// puts the final U-Pb ratios of its selections into the JSON template, writes the self-posting page
// to a private temporary file and opens it in the browser; "Settings" chooses the server, the
// template and the uncertainty sent.
class AgebridgeTool : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The eight public servers of the service, in the settings dialog's order: label and address.
    static QList<QPair<QString, QString>> mirrors();
    static QString defaultMirror();

    // The page of the group as the send writes it (no dialog, no browser); empty with the reason in
    // `error` when a channel, the template, the page or the address is unusable.
    static QByteArray pageForGroup(const QSharedPointer<SelectionGroup>& group, QString* error);
    // The last page file written by a send.
    static QString lastPageFile();

public slots:
    void sendData();
    void showSettings();
};
