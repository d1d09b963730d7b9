#include "igor/igorfolder.h"

#include <stdexcept>

const IgorFolder& IgorFolder::operator[](const std::string& name) const
{
    for (const auto& folder : subfolders) {
        if (folder->name == name)
            return *folder;
    }
    throw std::runtime_error("IgorFolder named \"" + name + "\" does not exist.");
}

IgorFolder& IgorFolder::operator[](const std::string& name)
{
    return const_cast<IgorFolder&>(static_cast<const IgorFolder&>(*this)[name]);
}
