# Start-up of the embedded interpreter, run once in a namespace of its own before any user code.
# Python's output goes to the program; modules are found in the program's resources (":/" paths);
# ostrel.QtGui is the merged namespace of PySide2's QtCore, QtGui and QtWidgets, made on first use.

import importlib.abc
import importlib.machinery
import sys

import ostrel


class _OutputStream:
    encoding = "utf-8"
    errors = "strict"

    def __init__(self, write):
        self._write = write

    def write(self, text):
        self._write(str(text))
        return len(text)

    def writelines(self, lines):
        for line in lines:
            self.write(line)

    def flush(self):
        pass

    def isatty(self):
        return False

    def writable(self):
        return True

    def readable(self):
        return False


sys.stdout = _OutputStream(ostrel._writeStdOut)
sys.stderr = _OutputStream(ostrel._writeStdErr)


class _ResourceLoader(importlib.abc.SourceLoader):
    def __init__(self, fullname, path):
        self._name = fullname
        self._path = path

    def get_filename(self, fullname):
        return self._path

    def get_data(self, path):
        data = ostrel._readResource(path)
        if data is None:
            raise OSError("cannot read " + path)
        return data


class _ResourceFinder:
    """Path-entry finder for the folders of the program's resources."""

    def __init__(self, path):
        if not path.startswith(":/"):
            raise ImportError("not a resource folder")
        self._path = path.rstrip("/")

    def find_spec(self, fullname, target=None):
        base = self._path + "/" + fullname.rpartition(".")[2]
        init = base + "/__init__.py"
        if ostrel._resourceExists(init):
            return self._spec(fullname, init, [base])
        if ostrel._resourceExists(base + ".py"):
            return self._spec(fullname, base + ".py", None)
        return None

    @staticmethod
    def _spec(fullname, path, locations):
        # Built by hand: the file-location helper would make the ":/" path relative to the working folder.
        module_spec = importlib.machinery.ModuleSpec(fullname, _ResourceLoader(fullname, path), origin=path,
                                              is_package=locations is not None)
        if locations is not None:
            module_spec.submodule_search_locations = locations
        module_spec.has_location = True
        return module_spec

    def invalidate_caches(self):
        pass


sys.path_hooks.insert(0, _ResourceFinder)
sys.path_importer_cache.clear()


class _QtGuiAlias(importlib.abc.MetaPathFinder, importlib.abc.Loader):
    def find_spec(self, fullname, path=None, target=None):
        if fullname == "ostrel.QtGui":
            return importlib.machinery.ModuleSpec(fullname, self)
        return None

    def create_module(self, module_spec):
        return None

    def exec_module(self, module):
        from PySide2 import QtCore, QtGui, QtWidgets
        for source in (QtCore, QtGui, QtWidgets):
            module.__dict__.update({k: v for k, v in vars(source).items() if not k.startswith("__")})
        ostrel.QtGui = module


sys.meta_path.append(_QtGuiAlias())


def _ostrel_getattr(name):
    if name == "QtGui":
        return importlib.import_module("ostrel.QtGui")
    raise AttributeError("module 'ostrel' has no attribute '%s'" % name)


ostrel.__getattr__ = _ostrel_getattr
if not hasattr(ostrel, "__path__"):
    ostrel.__path__ = []
