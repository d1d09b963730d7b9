"""Evaluation of the channel calculator's expressions.

Each expression arrives as a string and is evaluated as one Python expression (no statements) in a
namespace that holds numpy's public names and the session's channels, with no built-ins. Attribute
names starting with "_" and names starting with "__" are refused, as are attribute lookups that lead to
modules, frames, code or tracebacks; numpy's file readers and writers and its ctypes bridge are left
out. An expression computes numbers; nothing else it names can run.
"""

import ast
import types

import numpy

# File input and output, pickles and foreign libraries: not what a channel formula needs.
_LEFT_OUT = frozenset({
    "ctypeslib", "save", "savez", "savez_compressed", "savetxt", "load", "loadtxt", "genfromtxt",
    "fromfile", "fromregex", "memmap", "DataSource", "recfromcsv", "recfromtxt",
})
_REFUSED_ATTRIBUTES = frozenset({"tofile", "dump"})
_REFUSED_RESULTS = (types.ModuleType, types.FrameType, types.CodeType, types.TracebackType)
_GETATTR = "__calculator_getattr__"


# numpy's own versions of the built-ins that its star-import leaves to Python (there are no
# built-ins here).
_NUMERIC_BUILTINS = ("abs", "max", "min", "round")


def _numpy_names():
    names = {}
    for name in list(getattr(numpy, "__all__", dir(numpy))) + list(_NUMERIC_BUILTINS):
        if name.startswith("_") or name in _LEFT_OUT or not hasattr(numpy, name):
            continue
        names[name] = getattr(numpy, name)
    return names


_NUMPY = _numpy_names()


def _guarded_getattr(obj, name):
    if name.startswith("_") or name in _REFUSED_ATTRIBUTES:
        raise AttributeError("the attribute '%s' cannot be used in a calculation" % name)
    value = getattr(obj, name)
    if isinstance(value, _REFUSED_RESULTS):
        raise AttributeError("the attribute '%s' cannot be used in a calculation" % name)
    return value


class _Checker(ast.NodeTransformer):
    """Refuses private names and routes every attribute lookup through the guarded lookup."""

    def visit_Name(self, node):
        if node.id.startswith("__"):
            raise NameError("the name '%s' cannot be used in a calculation" % node.id)
        return node

    def visit_Attribute(self, node):
        self.generic_visit(node)
        if not isinstance(node.ctx, ast.Load):
            raise SyntaxError("a calculation cannot assign attributes")
        if node.attr.startswith("_") or node.attr in _REFUSED_ATTRIBUTES:
            raise AttributeError("the attribute '%s' cannot be used in a calculation" % node.attr)
        call = ast.Call(func=ast.Name(id=_GETATTR, ctx=ast.Load()),
                        args=[node.value, ast.Constant(value=node.attr)], keywords=[])
        return ast.copy_location(call, node)


def new_namespace():
    """A fresh namespace: numpy's public names and no built-ins."""
    namespace = dict(_NUMPY)
    namespace["__builtins__"] = {}
    namespace[_GETATTR] = _guarded_getattr
    return namespace


def bind(namespace, name, values):
    """Binds the values (read-only) under the name; later bindings replace earlier ones."""
    namespace[name] = values


def evaluate(expression, namespace):
    """The value of the expression as a float64 array (zero-dimensional for a single number)."""
    if not isinstance(expression, str):
        raise TypeError("a calculation is a text")
    tree = ast.parse(expression, filename="<expression>", mode="eval")
    tree = ast.fix_missing_locations(_Checker().visit(tree))
    code = compile(tree, "<expression>", "eval")
    value = eval(code, namespace)
    return numpy.asarray(value, dtype=numpy.float64)
