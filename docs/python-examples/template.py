# Runs the processing template "day.tpl" of the folder the run starts in, step by step, and prints
# each step's name and how it ended; a step that fails stops the run and its reason is printed.
#
#     ostrel4 --python "exec(open('template.py').read())" [--settings "…"]
#
# Code that a Python step of the template carries runs only from a template you trust: this
# script runs the template's steps as they are.
import sys

from ostrel.pt import PTPyInterface, StepFailed

day = PTPyInterface("day.tpl")
try:
    day.run()
except StepFailed as e:
    print("stopped at", e.step, "because", e.reason)
    sys.exit(1)

statuses = {5: "done", 3: "done with warnings", 4: "failed"}
for i in range(day.actionCount()):
    step = day.action(i)
    print("%s\t%s" % (step.name(), statuses.get(step.status(), step.status())))
