# Imports every data file of the folder "data" (in the folder the run starts in) and prints, for each
# measured channel, its number of measured points (the importer may add empty ones between files), its
# mean and its largest value.
#
#     ostrel4 --python "exec(open('channels.py').read())" [--settings "agilentDateFormat:MMM dd yyyy hh mm ss;;firstAgilentLoad:true"]
#
# (Agilent exports need the layout of their time stamps, given with --settings or chosen once on the
# desktop.)
import os
import sys

import numpy as np

for name in sorted(os.listdir("data")):
    data.importData(os.path.join("data", name))

# The measured channels: every import also makes "TotalBeam", their sum, among the input channels.
names = [name for name in data.timeSeriesNames(data.Input) if name != "TotalBeam"]
if not names:
    print("No channel was imported from the folder data: see the messages above.", file=sys.stderr)
    sys.exit(1)
print("channel\tpoints\tmean\tmaximum")
for name in names:
    values = data.timeSeries(name).data()
    measured = np.isfinite(values)
    print("%s\t%d\t%.6g\t%.6g" % (name, np.count_nonzero(measured), np.mean(values[measured]), np.max(values[measured])))
