"""What help() shows of bound classes: every call has a description beside its signature, and every
argument of every call has a name (pybind11 calls an argument without one "arg0", "arg1", ...)."""

import re

# pybind11 writes each signature ("name(self: ...) -> ...", numbered for overloads) into the
# docstring itself; a description is any other line.
_SIGNATURE = re.compile(r'^(\d+\. )?\w+\((self\b|\*args)')
_UNNAMED = re.compile(r'\barg\d+\s*:')
# QObject's own calls, which every wrapper inherits.
INHERITED = {'className', 'destroyed', 'dynamicPropertyNames', 'objectName', 'objectNameChanged', 'setObjectName'}


def _calls(cls):
    for name, member in vars(cls).items():
        if name in INHERITED or not callable(member):
            continue
        if name.startswith('_') and name != '__init__':
            continue
        yield name, [l.strip() for l in (member.__doc__ or '').splitlines() if l.strip()]


def undocumented(classes):
    """The calls ("Class.name") whose docstring is only their signature."""
    bare = []
    for cls in classes:
        for name, lines in _calls(cls):
            if name == '__init__':
                continue
            if not [l for l in lines if not _SIGNATURE.match(l) and l != 'Overloaded function.']:
                bare.append(cls.__name__ + '.' + name)
    return bare


def unnamed(classes):
    """The calls ("Class.name: signature") with an argument that has no name."""
    found = []
    for cls in classes:
        for name, lines in _calls(cls):
            for line in lines:
                if _SIGNATURE.match(line) and _UNNAMED.search(line):
                    found.append(cls.__name__ + '.' + name + ': ' + line)
    return found


def classes_without_docstring(classes):
    """The classes ("Class") that help() shows without a description of their own."""
    return [cls.__name__ for cls in classes if not (cls.__doc__ or '').strip()]
