#pragma once

#include <QString>

// Identity of the program and the addresses of the maker's services, fixed at build time.
namespace appinfo {

// "v" followed by the dot-separated version numbers.
QString versionText();
// The commit the build was made from (40 hexadecimal digits).
QString revision();

// Empty unless the build named them; whatever needs one is then disabled.
QString supportAddress();
QString documentationUrl();
QString examplesUrl();
QString crashUploadUrl();
QString updateFeedUrl();

// Organisation and application names and version, and the two high-resolution attributes; called
// before the application object exists, since they scope the settings store and the data folder.
void setApplicationIdentity();

} // namespace appinfo
