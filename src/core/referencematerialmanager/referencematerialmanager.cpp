#include "referencematerialmanager/referencematerialmanager.h"

ReferenceMaterialManager::ReferenceMaterialManager(QObject* parent) : QObject(parent)
{
}

ReferenceMaterialManager::~ReferenceMaterialManager() = default;
