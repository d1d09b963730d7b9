# Start-up of the embedded interpreter, run once in a namespace of its own before any user code.
# Python's output goes to the program; modules are found in the program's resources (":/" paths);
# the compiled forms of modules in the user's folders go to the folder _user_bytecode_folder (set by
# the program before this runs; empty: none kept); ostrel.QtGui is the merged namespace of PySide2's
# QtCore, QtGui and QtWidgets, made on first use.

import importlib.machinery
import importlib.util
import marshal
import os
import struct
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


class _ResourceLoader:
    """Loads a module from the program's resources; never compiled ahead (nothing is written there).
    A plain loader: the abstract base classes of importlib.abc cost a fifth of the interpreter's start."""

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

    def get_source(self, fullname):
        return importlib.util.decode_source(self.get_data(self._path))

    def is_package(self, fullname):
        return self._path.endswith("/__init__.py")

    def create_module(self, module_spec):
        return None

    def exec_module(self, module):
        code = compile(self.get_data(self._path), self._path, "exec", dont_inherit=True)
        exec(code, module.__dict__)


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


class _CachedSourceLoader(importlib.machinery.SourceFileLoader):
    """Source files of the user's own folders: their compiled form is kept in the program's cache
    folder (never beside them, the user's folders stay as they are), valid while the source keeps
    its modification time and size."""

    folder = None

    def _cached_path(self, source_path):
        head, name = os.path.split(os.path.abspath(source_path))
        stem = name.rpartition(".")[0] or name
        return os.path.join(self.folder, head.lstrip(os.sep), stem + "." + sys.implementation.cache_tag + ".pyc")

    def get_code(self, fullname):
        source_path = self.get_filename(fullname)
        try:
            status = os.stat(source_path)
        except OSError:
            return super().get_code(fullname)
        stamp = importlib.util.MAGIC_NUMBER + struct.pack("<qq", status.st_mtime_ns, status.st_size)
        cached = self._cached_path(source_path)
        try:
            with open(cached, "rb") as f:
                data = f.read()
            if data.startswith(stamp):
                return marshal.loads(data[len(stamp):])
        except (OSError, ValueError, EOFError, TypeError):
            pass  # none yet, or damaged: compiled anew below
        code = self.source_to_code(self.get_data(source_path), source_path)
        if sys.dont_write_bytecode:
            return code
        try:
            os.makedirs(os.path.dirname(cached), exist_ok=True)
            partial = "%s.%d.tmp" % (cached, os.getpid())
            with open(partial, "wb") as f:
                f.write(stamp + marshal.dumps(code))
            os.replace(partial, cached)
        except OSError:
            pass  # a cache that cannot be written only costs the next compile
        return code


def _installation_folders():
    folders = {sys.prefix, sys.base_prefix, sys.exec_prefix, sys.base_exec_prefix}
    try:
        import site
        folders.add(site.getusersitepackages())
    except Exception:
        pass
    return [os.path.join(os.path.abspath(f), "") for f in folders if f]


_cached_source_finder = importlib.machinery.FileFinder.path_hook(
    (importlib.machinery.ExtensionFileLoader, importlib.machinery.EXTENSION_SUFFIXES),
    (_CachedSourceLoader, importlib.machinery.SOURCE_SUFFIXES),
    (importlib.machinery.SourcelessFileLoader, importlib.machinery.BYTECODE_SUFFIXES))


def _user_folder_hook(path):
    """Path-entry finder for folders outside the Python installation. The installation's modules
    (the standard library, numpy, ...) are read with their own compiled files, which the installation
    ships, by the default finder."""
    if not path or path.startswith(":/") or not os.path.isdir(path):
        raise ImportError("not a user folder")
    folder = os.path.join(os.path.abspath(path), "")
    if any(folder.startswith(f) for f in _installation_folders()):
        raise ImportError("a folder of the installation")
    return _cached_source_finder(path)


if _user_bytecode_folder:
    _CachedSourceLoader.folder = _user_bytecode_folder
    sys.path_hooks.insert(1, _user_folder_hook)
sys.path_importer_cache.clear()


class _QtGuiAlias:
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


def _guarded_delete(delete, extension):
    def guarded(obj):
        qt_core = sys.modules.get("PySide2.QtCore")
        if qt_core is not None and obj is not None and obj is qt_core.QCoreApplication.instance():
            raise RuntimeError("The program's application object cannot be deleted from a script.")
        ostrel._keepApplication(extension)
        return delete(obj)

    guarded.__name__ = getattr(delete, "__name__", "delete")
    guarded.__doc__ = getattr(delete, "__doc__", None)
    return guarded


class _ShibokenGuard:
    """Once shiboken2 is imported, its delete() deletes only the object it is given (see
    ostrel._keepApplication): the package and its extension module both hold the function."""

    def find_spec(self, fullname, path=None, target=None):
        if fullname != "shiboken2":
            return None
        for finder in sys.meta_path:
            find = getattr(finder, "find_spec", None)
            if finder is self or find is None:
                continue
            module_spec = find(fullname, path, target)
            if module_spec is not None:
                break
        else:
            return None
        loader = module_spec.loader
        exec_module = getattr(loader, "exec_module", None)
        if exec_module is None:
            return module_spec

        def exec_and_guard(module):
            exec_module(module)
            extension = sys.modules.get("shiboken2.shiboken2")
            path = getattr(extension, "__file__", None)
            for holder in (module, extension):
                delete = getattr(holder, "delete", None)
                if delete is not None and path:
                    holder.delete = _guarded_delete(delete, path)

        loader.exec_module = exec_and_guard
        return module_spec


sys.meta_path.insert(0, _ShibokenGuard())


def _ostrel_getattr(name):
    if name == "QtGui":
        return importlib.import_module("ostrel.QtGui")
    raise AttributeError("module 'ostrel' has no attribute '%s'" % name)


ostrel.__getattr__ = _ostrel_getattr
if not hasattr(ostrel, "__path__"):
    ostrel.__path__ = []
