#pragma once

#include "importer/shippedimporter.h"

#include <QUuid>
#include <QVariantMap>

#include <future>

class H5File;
class H5Group;

// Restores a whole session from a session file, in a fixed order: selection groups, file records,
// samples, laser-log samples, the log, the index time and the channels, scheme settings, view states,
// notes, reference-material data, the total beam and the UI plug-ins' states; then the results are
// computed afresh. A restore that fails ends with a warning, a failed import and one finished().
class HDFSessionImporter : public ShippedImporter<HDFSessionImporter>
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    HDFSessionImporter();

public slots:
    // A session file of format version 1 (stored as a 32-bit integer, a float or a text); never throws.
    bool correctFormat() override;
    void importData() override;

private:
    // Opens the file, checks that the library can read it without being misled (throws when it
    // cannot), and returns the identifier it names: null when it names none or no UUID.
    QUuid checkedIdentity();
    void restore();
    void restoreSessionIdentity(const H5Group& root);
    void restoreRecords(const H5Group& root);
    void restoreChannels(const H5Group& root, quint64 fileSize);
    void restoreSessionRecords(const H5Group& root, std::future<QVariantMap>& materials);
    void restorePluginStates(const H5Group& root);
};
