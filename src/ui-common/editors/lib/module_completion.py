"""Module names for the completion of import lines, found without importing anything."""

import importlib.machinery
import pkgutil
import sys


def _top_level_names():
    names = set(sys.builtin_module_names)
    names.update(name.partition(".")[0] for name in sys.modules)
    for info in pkgutil.iter_modules():
        names.add(info.name)
    return names


def _package_locations(dotted):
    """The folders of the package of that dotted name, from the loaded module or the finders."""
    module = sys.modules.get(dotted)
    if module is not None:
        return list(getattr(module, "__path__", []) or [])
    parts = dotted.split(".")
    found = importlib.machinery.PathFinder.find_spec(parts[0])
    for part in parts[1:]:
        if found is None or not found.submodule_search_locations:
            return []
        found = importlib.machinery.PathFinder.find_spec(part, list(found.submodule_search_locations))
    if found is None or not found.submodule_search_locations:
        return []
    return list(found.submodule_search_locations)


def _submodule_names(dotted):
    names = set()
    for info in pkgutil.iter_modules(_package_locations(dotted)):
        names.add(info.name)
    prefix = dotted + "."
    for name in sys.modules:
        if name.startswith(prefix):
            names.add(name[len(prefix):].partition(".")[0])
    return names


def module_names(path):
    """The candidates and the word typed so far for the module path being typed ("nu", "numpy.li")."""
    parent, _, word = path.rpartition(".")
    if not parent:
        return _top_level_names(), word
    return _submodule_names(parent), word


def names_in_module(dotted):
    """Names that "from <dotted> import" may take: the submodules, and the attributes when the module
    is already loaded."""
    names = _submodule_names(dotted)
    module = sys.modules.get(dotted)
    if module is not None:
        names.update(dir(module))
    return names
