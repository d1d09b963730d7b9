/*
 * Creates KLBFile objects for Python and flattens the picture struct they return into a
 * string-keyed map that a script can read.
 */
#include "klb/klbdecorator.h"

#include "klb/klbfile.h"

#include <stdexcept>

KLBFile* KLBDecorator::new_KLBFile(const QString& filePath)
{
    return new KLBFile(filePath);
}

QVariantMap KLBDecorator::getImage(KLBFile* file, const QString& name, int quality)
{
    // Tested before the member call, so a script that passes no file gets an exception instead of
    // a call through a null pointer.
    if (!file)
        throw std::runtime_error("No archive to take the picture from.");
    const KLBImage image = file->getImage(name, KLBFile::ImportedImages, quality);
    return {
        {QStringLiteral("name"), image.name},
        {QStringLiteral("pixmap"), image.pixmap},
        {QStringLiteral("topLeft"), image.topLeft},
        {QStringLiteral("topRight"), image.topRight},
        {QStringLiteral("bottomLeft"), image.bottomLeft},
        {QStringLiteral("bottomRight"), image.bottomRight},
        {QStringLiteral("boundingRect"), image.boundingRect},
    };
}
