#pragma once

#include "ostrelcore_global.h"

#include <QObject>

// The session's reference materials, read from the reference-material folder.
class OSTREL_CORE_EXPORT ReferenceMaterialManager : public QObject
{
    Q_OBJECT
public:
    explicit ReferenceMaterialManager(QObject* parent = nullptr);
    ~ReferenceMaterialManager() override;
};
