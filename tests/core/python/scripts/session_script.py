# A whole session driven through "data", run by the command line's Python mode: import, groups and
# selections, laser log and internal standards, frames, laser data, results, HDF5, export and save.
# Every check raises on a fault, so the run ends with an error.

import datetime
import io
import math
import os
import shutil
import tempfile

import h5py
import numpy as np
import pandas as pd

# The run's files go into a folder of their own, removed at the end whether the checks pass or not.
work = tempfile.mkdtemp(prefix='ostrel-session-script-')
try:
    def raises(f, *args):
        try:
            f(*args)
        except Exception as e:
            return str(e)
        return None

    # An instrument export of 400 points 0.1 s apart: a baseline, 20 s of ablation, a baseline again.
    export = os.path.join(work, '001RUN.csv')
    with open(export, 'w', newline='\r\n') as out:
        out.write('D:\\Data\\Batch.b\\001RUN.d\nIntensity Vs Time,CPS\n')
        out.write('Acquired      : 12/03/2019 10:12:15 PM using Batch Batch.b\n')
        out.write('Time [Sec],Li7,Na23,Ca43\n')
        for i in range(400):
            t = 0.1 * (i + 1)
            on = 10.0 <= t < 30.0
            out.write('%.4f,%.2f,%.2f,%.2f\n' % (t, 10000.0 if on else 100.0, 200.0, 5000.0 if on else 50.0))
        out.write('\n\n          Printed:12/03/2019 10:20:00 PM\n')
    assert data.importData(export) is True, 'the export was not imported'
    assert data.importData(work) is False
    assert data.importData(os.path.join(work, 'missing.csv')) is False
    data.calculateTotalBeam()
    li = data.timeSeries('Li7')
    times = li.time()
    assert len(times) in (400, 401), len(times)
    t0 = times[0]
    assert len(data.importedFiles()) == 1, [f.fileName() for f in data.importedFiles()]

    # Three group types with their selections.
    when = datetime.datetime.fromtimestamp
    baseline = data.createSelectionGroup('BL', data.Baseline)
    rm = data.createSelectionGroup('RM', data.ReferenceMaterial)
    sample = data.createSelectionGroup('S', data.Sample)
    data.createSelections(baseline, [when(t0 + 1)], [when(t0 + 8)], ['bl'])
    data.createSelections(rm, [when(t0 + 12), when(t0 + 20)], [when(t0 + 18), when(t0 + 26)], ['rm1', 'rm2'])
    data.createSelection(sample, when(t0 + 14), when(t0 + 24), 'sample')
    assert data.selectionGroupNames() == ['BL', 'RM', 'S']
    assert data.selectionGroupNames(data.ReferenceMaterial) == ['RM']

    # The frame of every group against one built here; counts are integers, unknown names None.
    frame = data.frame([baseline, rm, sample], ['Name'], [li], ['mean', 'npoints', 'nothing'])
    names = ['bl', 'rm1', 'rm2', 'sample']
    plateau = {'bl': 100.0, 'rm1': 10000.0, 'rm2': 10000.0, 'sample': 10000.0}
    assert frame['Name'].tolist() == names, frame
    rows = {}
    for i, name in enumerate(names):
        n = frame['Li7 npoints'].iloc[i]
        assert isinstance(n, (int, np.integer)) and n > 0
        rows['%010d' % i] = [name, plateau[name], int(n), None]
    expected = pd.DataFrame.from_dict(rows, orient='index', columns=['Name', 'Li7 mean', 'Li7 npoints', 'Li7 nothing'])
    pd.testing.assert_frame_equal(frame, expected, check_dtype=False)

    # A laser log 2 s behind the data: the synchronisation recovers the shift.
    log = os.path.join(work, 'run.csv')
    start = datetime.datetime.fromtimestamp(t0)

    def stamp(seconds):
        return (start + datetime.timedelta(seconds=seconds)).strftime('%Y-%m-%d %H:%M:%S.%f')[:-3]

    with open(log, 'w') as out:
        out.write('Timestamp, Sequence Number, SubPoint Number, Vertex Number, Comment, X(um), Y(um), '
                  'Intended X(um), Intended Y(um), Scan Velocity (um/s), Laser State, Laser Rep. Rate (Hz), '
                  'Spot Type, Spot Size (um), Spot Angle (deg), MFC1 (mL/min), MFC2 (mL/min), '
                  'Cell Pressure (kPa), Z(um)\n')
        for seconds, state in [(-5, 'Off'), (11.9, 'On'), (31.9, 'Off'), (45, 'Off')]:
            out.write('%s,1,0,1,spot1,100,200,0,0,10,%s,10,Spot,35,0,0.8,0.1,101.3,7\n' % (stamp(seconds), state))
    assert data.importLog(log) is True
    # Aligned as every import aligns a log: the laser times moved with the samples. The log's first "On"
    # (11.9 s after the first point) now lies where the ablation starts in the export (9.9 s after it),
    # the spot's sample starts there too, and a second search finds nothing left to shift.
    state = data.laserData()[data.importedLogs()[0].filePath()]['state']
    first_on = state.time()[np.argmax(state.data() > 0.5)]
    assert abs(first_on - (t0 + 9.9)) < 0.3, first_on - t0
    spot = data.laserLogSamples()[0]
    assert abs(spot.startTime().timestamp() - first_on) < 0.01, (spot.startTime(), first_on - t0)
    shift = data.timeOffset(times, np.nan_to_num(data.timeSeries('TotalBeam').data()), state.time(), state.data())
    assert abs(shift) < 0.3, shift
    assert raises(data.importLog, os.path.join(work, 'missing.csv')) == \
        'There was a problem importing the specified laser log file.'

    # Laser data on the index time is numpy's linear interpolation inside the log, NaN outside.
    path = data.importedLogs()[0].filePath()
    own = data.laserData()[path]['state']
    on_index = data.laserData(True)[path]['state']
    lt, ls = own.time(), own.data()
    order = np.argsort(lt, kind='stable')
    it = on_index.time()
    inside = (it >= lt.min()) & (it <= lt.max())
    assert np.allclose(on_index.data()[inside], np.interp(it[inside], lt[order], ls[order]))
    assert np.isnan(on_index.data()[~inside]).all()

    # Internal-standard values by sample name.
    table = os.path.join(work, 'is.csv')
    with open(table, 'w') as out:
        out.write('Sample,Ca\nsample,12.5\n')
    summary = data.importISValues(table)
    assert isinstance(summary, dict)

    # An associated result from Python: a number gives one per cent.
    data.registerAssociatedResult('two', lambda s: 2.0)
    r = data.associatedResult(data.selectionGroup('S').selection(0), 'two')
    assert (r.value(), r.uncertainty()) == (2.0, 0.02)
    assert data.spline([1.0], [5.0], [1.0], 'Akima', np.array([0.0])).tolist() == [5.0]

    # HDF5 written here and read back by h5py.
    h5 = os.path.join(work, 'script.h5')
    data.createH5Array(h5, '/g/x', np.arange(3.0))
    data.createH5Attr(h5, '/g/x', 'unit', 'ppm')
    data.createH5Attr(h5, '', 'n', 3)
    with h5py.File(h5, 'r') as h:
        assert h['g/x'][()].tolist() == [0.0, 1.0, 2.0]
        assert h['g/x'].attrs['unit'] == 'ppm' and h.attrs['n'].dtype == np.int32

    # A text export read by pandas.
    target = os.path.join(work, 'results')
    data.exportFile(target, {'name': 'script', 'lastUsed': '01/02/2020 10:11:12',
                             'config': {'excel': False, 'channels': 'Li7', 'groups': 'RM;S'}})
    written = target + '.csv'
    assert os.path.isfile(written), os.listdir(work)
    with open(written) as f:
        lines = [line for line in f.read().splitlines() if line.strip()]
    assert lines, 'the export is empty'
    # The section of the mass-spectrometer files: its header line and one row.
    at = lines.index('Mass Spectrometer Files')
    files = pd.read_csv(io.StringIO('\n'.join(lines[at + 1:at + 3])), index_col=False)
    assert files['No of data points'].tolist() == [len(times)], files
    assert files['Channels'].tolist() == ['Li7;Na23;Ca43'], files

    # The session saved and reopened as an HDF5 file; a reset gives a new identifier.
    saved = os.path.join(work, 'session.ov4')
    data.saveSession(saved)
    assert os.path.isfile(saved) and data.sessionFilePath() == saved
    with h5py.File(saved, 'r') as h:
        assert len(h.keys()) > 0
    before = data.sessionUUID()
    data.resetSession()
    assert data.sessionUUID() != before
    assert data.timeSeriesNames() == [] and data.selectionGroupNames() == []

    # A laser log straight after importData, without calculateTotalBeam(): the import works out the index
    # time and total beam it needs, and the log lands where the ablation is.
    assert data.importData(export) is True
    assert data.importLog(log) is True
    assert abs(data.laserLogSamples()[0].startTime().timestamp() - (t0 + 9.9)) < 0.3
    print('session script done')
finally:
    shutil.rmtree(work, ignore_errors=True)
