# Helpers of the Python console: compiling input as Python's interactive console does, running it in a
# namespace, and a standard input that reads lines typed into the console.

import ast
import codeop
import sys
import traceback


def is_complete(source):
    """False while the input is an unfinished block; a syntax error counts as finished (it is shown
    when the input runs)."""
    try:
        return codeop.compile_command(source, "<console>", "single") is not None
    except (SyntaxError, ValueError, OverflowError):
        return True


def _show_error(skip_frames):
    kind, value, tb = sys.exc_info()
    sys.last_type, sys.last_value, sys.last_traceback = kind, value, tb
    for _ in range(skip_frames):
        if tb is not None:
            tb = tb.tb_next
    if kind is SystemExit:
        code = value.code
        if code is not None and code != 0:
            sys.stderr.write(str(code) + "\n")
        return
    sys.stderr.write("".join(traceback.format_exception(kind, value, tb)))


def run(source, namespace):
    """Runs the input statement by statement in interactive mode, so an expression's value is echoed;
    an error shows its traceback and ends the input. True when it ran without error."""
    try:
        tree = ast.parse(source, "<console>", "exec")
    except (SyntaxError, ValueError, OverflowError):
        _show_error(99)
        return False
    for node in tree.body:
        try:
            code = compile(ast.Interactive(body=[node]), "<console>", "single")
            exec(code, namespace)
        except BaseException:
            _show_error(1)
            return False
    return True


class ConsoleInput:
    """Standard input of the interpreter while a console exists: a line is read from the console."""

    encoding = "utf-8"
    errors = "strict"

    def __init__(self, read_line):
        self._read_line = read_line

    def readline(self, size=-1):
        sys.stdout.flush()
        return self._read_line() + "\n"

    def read(self, size=-1):
        return self.readline()

    def readlines(self, hint=-1):
        return [self.readline()]

    def isatty(self):
        return False

    def readable(self):
        return True

    def writable(self):
        return False

    def fileno(self):
        raise OSError("the console input has no file descriptor")

    def close(self):
        pass
