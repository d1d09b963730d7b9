# Helpers of the Python console: compiling input as Python's interactive console does, running it in a
# namespace, a standard input that reads lines typed into the console, and a time.sleep that leaves the
# window answering.

import ast
import codeop
import sys
import time
import traceback
import warnings

import ostrel

# The longest single wait of the console's time.sleep: the window's events are handled, and a stop
# lands, between two of them.
_SLICE_SECONDS = 0.02


def _make_sliced_sleep(real_sleep):
    def sleep(seconds):
        """Sleeps as time.sleep does, in waits of at most 20 ms: the console runs commands on the
        window's thread, which answers (paints, takes Stop) between them."""
        if seconds != seconds:
            raise ValueError("Invalid value NaN (not a number)")
        if seconds < 0:
            raise ValueError("sleep length must be non-negative")
        end = time.monotonic() + seconds
        while True:
            left = end - time.monotonic()
            if left <= 0:
                return
            real_sleep(min(left, _SLICE_SECONDS))

    sleep.ostrel_real_sleep = real_sleep
    return sleep


def install_sleep():
    """Puts the answering sleep in place of time.sleep while a console exists (counted per console)."""
    users = getattr(time, "_ostrel_console_sleep_users", 0)
    if users == 0 and not hasattr(time.sleep, "ostrel_real_sleep"):
        time.sleep = _make_sliced_sleep(time.sleep)
    time._ostrel_console_sleep_users = users + 1


def restore_sleep():
    """Gives time.sleep back once the last console has gone."""
    users = getattr(time, "_ostrel_console_sleep_users", 0) - 1
    time._ostrel_console_sleep_users = max(users, 0)
    if users <= 0 and hasattr(time.sleep, "ostrel_real_sleep"):
        time.sleep = time.sleep.ostrel_real_sleep


def is_complete(source):
    """False while the input is an unfinished block; a syntax error counts as finished (it is shown
    when the input runs). A block typed over several lines ends with an empty line, as at Python's
    prompt; a whole compound statement on one line ("for i in range(3): print(i)") runs at once."""
    try:
        if codeop.compile_command(source, "<console>", "single") is not None:
            return True
    except (SyntaxError, ValueError, OverflowError):
        return True
    if "\n" in source.strip("\n"):
        return False
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        try:
            compile(source, "<console>", "exec")
        except (SyntaxError, ValueError, OverflowError):
            return False
    return True


# What stopped the command that runs: the console sets it when it asks the command to stop, so the
# ostrel.Interrupted (raised without a text) says it.
_stop_reason = None


def _show_error(skip_frames):
    kind, value, tb = sys.exc_info()
    if kind is ostrel.Interrupted and value is not None and not value.args and _stop_reason:
        value.args = (_stop_reason,)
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
    global _stop_reason
    _stop_reason = None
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
