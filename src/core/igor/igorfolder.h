#pragma once

#include "ostrelcore_global.h"

#include "igor/igorwave.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

// A data folder of an Igor Pro packed experiment: its variables, its waves and its sub-folders.
class OSTREL_CORE_EXPORT IgorFolder
{
public:
    IgorFolder(std::string name, std::string path, IgorFolder* parent)
        : name(std::move(name)), path(std::move(path)), parent(parent)
    {
    }
    IgorFolder(const IgorFolder&) = delete;
    IgorFolder& operator=(const IgorFolder&) = delete;

    // The first sub-folder of exactly this name (case-sensitive); throws std::runtime_error
    // "IgorFolder named "<name>" does not exist." when there is none.
    IgorFolder& operator[](const std::string& name);
    const IgorFolder& operator[](const std::string& name) const;

    std::string name;
    std::string path; // the names from "root" down to this folder joined by ":"
    std::vector<std::unique_ptr<IgorFolder>> subfolders; // in file order
    IgorFolder* parent = nullptr;                        // none for the root
    std::map<std::string, double> numericVariables;
    std::map<std::string, std::string> stringVariables;
    std::map<std::string, std::unique_ptr<IgorWave>> waves;
};
