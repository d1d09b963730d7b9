"""Evaluation of the channel calculator's expressions.

An expression arrives as a string and is parsed, never compiled or run as Python code. Only these
forms are admitted: numbers, the names of the bound channels (and of a few numeric constants),
arithmetic (+ - * / // % **, unary + - and ~), element-wise logic (& | ^), comparisons (chained too),
calls of a fixed list of element-wise and summary math functions (by their bare names, or as "np." +
name where "np" is bound), and indexing of a value with numbers or slices. There is no attribute
access, no name outside the list and the bindings, no keyword, no import: the expression can compute
numbers and nothing else.
"""

import ast
import operator

import numpy

# The functions an expression may call: element-wise math and a few summaries of a channel.
_FUNCTIONS = {
    name: getattr(numpy, name)
    for name in (
        "abs", "absolute", "fabs", "sign", "sqrt", "cbrt", "square", "reciprocal", "power", "float_power",
        "exp", "exp2", "expm1", "log", "log10", "log2", "log1p", "logaddexp",
        "sin", "cos", "tan", "arcsin", "arccos", "arctan", "arctan2", "hypot",
        "sinh", "cosh", "tanh", "arcsinh", "arccosh", "arctanh", "degrees", "radians", "deg2rad", "rad2deg",
        "floor", "ceil", "trunc", "rint", "round", "around", "fix", "mod", "fmod", "remainder",
        "minimum", "maximum", "fmin", "fmax", "clip", "where", "nan_to_num",
        "isnan", "isfinite", "isinf", "logical_and", "logical_or", "logical_not", "logical_xor",
        "mean", "median", "average", "std", "var", "sum", "prod", "min", "max", "amin", "amax", "ptp",
        "nanmean", "nanmedian", "nanstd", "nanvar", "nansum", "nanmin", "nanmax",
        "cumsum", "cumprod", "diff", "gradient", "percentile", "nanpercentile",
        "zeros_like", "ones_like", "full_like",
    )
    if hasattr(numpy, name)
}

_CONSTANTS = {"pi": numpy.pi, "e": numpy.e, "nan": numpy.nan, "inf": numpy.inf}

_BINARY = {
    ast.Add: operator.add, ast.Sub: operator.sub, ast.Mult: operator.mul, ast.Div: operator.truediv,
    ast.FloorDiv: operator.floordiv, ast.Mod: operator.mod, ast.Pow: operator.pow,
    ast.BitAnd: operator.and_, ast.BitOr: operator.or_, ast.BitXor: operator.xor,
}
_UNARY = {ast.UAdd: operator.pos, ast.USub: operator.neg, ast.Invert: operator.invert}
_COMPARE = {
    ast.Lt: operator.lt, ast.LtE: operator.le, ast.Gt: operator.gt, ast.GtE: operator.ge,
    ast.Eq: operator.eq, ast.NotEq: operator.ne,
}

# The name under which numpy itself may be bound (the plot data picker binds it): it is only ever
# a prefix of a listed function, never a value.
_NUMPY_ALIAS = "np"


def _refuse(what):
    raise SyntaxError("%s cannot be used in a calculation" % what)


class _Evaluator:
    def __init__(self, namespace):
        self.values = namespace

    def value(self, node):
        method = getattr(self, "_" + type(node).__name__, None)
        if method is None:
            _refuse("'%s'" % type(node).__name__)
        return method(node)

    def _Expression(self, node):
        return self.value(node.body)

    def _Constant(self, node):
        if isinstance(node.value, bool) or not isinstance(node.value, (int, float)):
            raise ValueError("a calculation holds numbers, not %r" % (node.value,))
        # Numbers are floating point: Python's whole numbers have no bounds, and 9**9**9 would take
        # hours to work out.
        return float(node.value)

    def _Name(self, node):
        if node.id in self.values and node.id != _NUMPY_ALIAS:
            return self.values[node.id]
        if node.id in _CONSTANTS:
            return _CONSTANTS[node.id]
        if node.id in _FUNCTIONS:
            _refuse("the function '%s' without arguments" % node.id)
        raise NameError("name '%s' is not defined" % node.id)

    def _Attribute(self, node):
        _refuse("the attribute '%s'" % node.attr)

    def _BinOp(self, node):
        function = _BINARY.get(type(node.op))
        if function is None:
            _refuse("the operator '%s'" % type(node.op).__name__)
        return function(self.value(node.left), self.value(node.right))

    def _UnaryOp(self, node):
        function = _UNARY.get(type(node.op))
        if function is None:
            _refuse("the operator '%s'" % type(node.op).__name__)
        return function(self.value(node.operand))

    def _Compare(self, node):
        left = self.value(node.left)
        result = None
        for op, right_node in zip(node.ops, node.comparators):
            function = _COMPARE.get(type(op))
            if function is None:
                _refuse("the comparison '%s'" % type(op).__name__)
            right = self.value(right_node)
            part = function(left, right)
            result = part if result is None else numpy.logical_and(result, part)
            left = right
        return result

    def _function(self, node):
        if isinstance(node, ast.Name) and node.id in _FUNCTIONS and node.id not in self.values:
            return _FUNCTIONS[node.id]
        if (isinstance(node, ast.Attribute) and isinstance(node.value, ast.Name)
                and node.value.id == _NUMPY_ALIAS and _NUMPY_ALIAS in self.values and node.attr in _FUNCTIONS):
            return _FUNCTIONS[node.attr]
        if isinstance(node, ast.Name):
            _refuse("the function '%s'" % node.id)
        if isinstance(node, ast.Attribute):
            _refuse("the attribute '%s'" % node.attr)
        _refuse("a call of this kind")

    def _Call(self, node):
        function = self._function(node.func)
        if node.keywords:
            _refuse("a keyword argument")
        arguments = []
        for argument in node.args:
            if isinstance(argument, ast.Starred):
                _refuse("an unpacked argument")
            arguments.append(self.value(argument))
        return function(*arguments)

    def _index(self, node):
        if isinstance(node, ast.Slice):
            return slice(*(None if part is None else self._integer(part) for part in (node.lower, node.upper, node.step)))
        return self._integer(node)

    def _integer(self, node):
        value = self.value(node)
        if not isinstance(value, float) or not value.is_integer() or abs(value) > 2 ** 62:
            raise ValueError("an index in a calculation is a whole number")
        return int(value)

    def _Subscript(self, node):
        return self.value(node.value)[self._index(node.slice)]


def new_namespace():
    """A fresh namespace for the bound channels."""
    return {}


def bind(namespace, name, values):
    """Binds the values (read-only) under the name; later bindings replace earlier ones."""
    namespace[name] = values


def evaluate(expression, namespace):
    """The value of the expression as a float64 array (zero-dimensional for a single number)."""
    if not isinstance(expression, str):
        raise TypeError("a calculation is a text")
    tree = ast.parse(expression, filename="<expression>", mode="eval")
    value = _Evaluator(namespace).value(tree)
    return numpy.asarray(value, dtype=numpy.float64)
