"""Completion for the Python editors.

autocompleteCode(code, context) returns the words that may replace the word being typed at the end of
code: module names after "import" and "from", attributes after a dotted name, and the names of the
context's namespace otherwise. Dotted names are resolved by looking their parts up one after another;
the typed text itself is never evaluated, so completing after a call (os.system("x").) runs nothing.
"""

import builtins
import keyword

from pygments.lexers import PythonLexer
from pygments.token import Keyword, Name

import module_completion

_lexer = PythonLexer(stripnl=False, stripall=False, ensurenl=False)


def _namespace(context):
    if isinstance(context, dict):
        return context
    ns = getattr(context, "__dict__", None)
    return ns if isinstance(ns, dict) else {}


def _is_identifier(token_type, value):
    return (token_type in Name or token_type in Keyword) and value.isidentifier()


def _dotted_tail(line):
    """The parts of the dotted name that ends the line (the last part is the word typed so far, maybe
    empty), or None when a dot follows something that is no name (a call, a subscript, a literal)."""
    tokens = [(t, v) for t, v in _lexer.get_tokens(line) if v]
    parts = []
    if tokens and _is_identifier(*tokens[-1]):
        parts.append(tokens.pop()[1])
    else:
        parts.append("")
    while tokens and tokens[-1][1] == ".":
        tokens.pop()
        if not tokens or not _is_identifier(*tokens[-1]):
            return None
        parts.append(tokens.pop()[1])
    parts.reverse()
    return parts


def _lookup(parts, context):
    namespace = _namespace(context)
    first = parts[0]
    if first in namespace:
        obj = namespace[first]
    elif hasattr(builtins, first):
        obj = getattr(builtins, first)
    else:
        raise LookupError(first)
    for part in parts[1:]:
        obj = getattr(obj, part)
    return obj


def _name_candidates(line, context):
    parts = _dotted_tail(line)
    if parts is None:
        return [], ""
    word = parts[-1]
    if len(parts) == 1:
        names = set(_namespace(context).keys())
        names.update(dir(builtins))
        names.update(keyword.kwlist)
        return names, word
    obj = _lookup(parts[:-1], context)
    return set(dir(obj)), word


def _module_candidates(stripped):
    if stripped.startswith("from "):
        rest = stripped[5:]
        if " import " in rest or rest.endswith(" import"):
            module_name, _, imported = rest.partition(" import")
            module_name = module_name.strip()
            word = imported.split(",")[-1].strip().lstrip("(").strip()
            if " " in word or module_name.startswith("."):
                return [], word
            return module_completion.names_in_module(module_name), word
        path = rest.strip()
        if " " in path:
            return [], ""
        return module_completion.module_names(path)
    path = stripped[7:].split(",")[-1].strip()
    if " " in path:
        return [], ""
    return module_completion.module_names(path)


def _finish(names, word):
    hide_private = not word.startswith("_")
    chosen = {}
    for name in names:
        if not isinstance(name, str) or not name.startswith(word):
            continue
        if hide_private and name.startswith("_"):
            continue
        chosen.setdefault(name, None)
    return sorted(chosen, key=lambda n: (n.lower(), n))


def autocompleteCode(code, context):
    line = str(code).split("\n")[-1]
    stripped = line.lstrip()
    try:
        if stripped.startswith("from ") or stripped.startswith("import "):
            names, word = _module_candidates(stripped)
        else:
            names, word = _name_candidates(line, context)
    except Exception:
        return []
    return _finish(names, word)
