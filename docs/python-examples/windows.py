# Imports the data files of the folder "data", divides the time they span into four equal windows,
# makes a selection of each in the sample group "Windows" and prints the mean of every measured
# channel over each window: how selections and channel values meet in a script.
#
#     ostrel4 --python "exec(open('windows.py').read())" [--settings "…"]
import os
from datetime import datetime, timezone

import numpy as np

for name in sorted(os.listdir("data")):
    data.importData(os.path.join("data", name))

# The measured channels: every import also makes "TotalBeam", their sum, among the input channels.
channels = [name for name in data.timeSeriesNames(data.Input) if name != "TotalBeam"]
time = data.timeSeries(channels[0]).time()
start, end = float(time[0]), float(time[-1])
step = (end - start) / 4

group = data.createSelectionGroup("Windows", data.Sample)
def instant(seconds):
    # Channel times are seconds since 1970-01-01 UTC; selections take their start and end as times.
    return datetime.fromtimestamp(seconds, timezone.utc)


for i in range(4):
    data.createSelection(group, instant(start + i * step), instant(start + (i + 1) * step), "Window %d" % (i + 1))

print("selection\t" + "\t".join(channels))
for selection in group.selections():
    means = [np.nanmean(data.timeSeries(c).dataForSelection(selection)) for c in channels]
    print(selection.name + "\t" + "\t".join("%.6g" % m for m in means))
