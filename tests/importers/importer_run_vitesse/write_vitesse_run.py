"""Writes a Vitesse raw run from a JSON description (the file argv[1]): the run folder with run.info, or
laser.info, TriggerCorrections.dat and one line folder per entry of "lines", each holding "*.integ"
result files whose records (segment, flight-time position, value) are given."""
import json
import os
import struct
import sys

with open(sys.argv[1], encoding="utf-8") as f:
    d = json.load(f)
root = d["folder"]
os.makedirs(root, exist_ok=True)

run = {
    "FileVer": 1, "RunId": "r1", "AnalysisDateTime": d.get("start", "2024-03-01T10:00:00.000+01:00"),
    "SampleName": d.get("sample", "Zircon"), "LaserImageName": "img", "FirstLaserLineNumber": 1,
    "MethodFile": "m", "CyclesWritten": 4, "TotalAcquisitions": 4, "Username": "u", "MethodRecordLength": 1,
    "ActualRecordLength": 1, "NumAccumulations1": 2, "NumAccumulations2": 5, "PeakDetectThreshold": 0,
    "AcquisitionMode": 0, "AverageSingleIonArea": 1.0, "DiscriminatorDelay": 0,
    "MassCalCoefficients": [0.0, 0.01], "BlankerUsed": 0, "BlMassCalStartCoef": [], "BlMassCalEndCoef": [],
    "SegmentInfo": [{"Label": None, "AcquisitionPeriodNs": 1e6, "AcquisitionCount": 1,
                     "AcquisitionTriggerDelayNs": 0.0, "Attenuation": 0, "Blanker1EdgeTimesNs": [],
                     "Blanker1DelayNs": 0.0, "Blanker2EdgeTimesNs": [], "Blanker2DelayNs": 0.0}],
    "IntegrationRegions": [{"Start": 1, "End": 2, "Baseline1Start": 0, "Baseline1End": 0, "Baseline2Start": 0,
                            "Baseline2End": 0}],
    "ResultFileVersions": [1],
}
run.update(d.get("runChanges", {}))
for key in d.get("runRemoved", []):
    del run[key]
run_text = d.get("runText") or json.dumps(run)


def integ(path, blocks):
    with open(path, "wb") as out:
        for segment, records in blocks:
            out.write(struct.pack("<iiii", 1, segment, 0, len(records)))
            for position, value in records:
                out.write(struct.pack("<ff", position, value) + b"\0" * 5)


lines = d.get("lines")
if lines is None:
    with open(os.path.join(root, "run.info"), "w") as out:
        out.write(run_text)
    for name, blocks in d["files"].items():
        integ(os.path.join(root, name), blocks)
else:
    with open(os.path.join(root, "laser.info"), "w") as out:
        json.dump({"AcquisitionLineGroupSize": 1, "LaserLineInfo": [
            {"ln": i + 1, "na": "L%d" % (i + 1), "imna": "img", "sx": 0, "sy": 0, "sz": 0, "sp": 0, "ss": 0,
             "lt": 0, "ns": 0} for i in range(len(lines))]}, out)
    with open(os.path.join(root, "TriggerCorrections.dat"), "w") as out:
        json.dump({"CorrectionMode": 2, "Trigger1Time": 0, "Trigger2Time": 0, "Transit1Time": 0,
                   "Transit2Time": 0}, out)
    for i, files in enumerate(lines):
        sub = os.path.join(root, "%05d" % (i + 1))
        os.makedirs(sub)
        with open(os.path.join(sub, "run.info"), "w") as out:
            out.write(run_text)
        for name, blocks in files.items():
            integ(os.path.join(sub, name), blocks)
