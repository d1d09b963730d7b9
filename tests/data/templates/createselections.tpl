{
    "Actions": [
        {
            "Name": "Uranium rich",
            "Type": "CreateSelections",
            "Settings": {
                "Method": "From Channel Data",
                "Group": "Zircon",
                "BaselineGroup": false,
                "Start crop": -2.5,
                "Duration": 120,
                "End crop": 1,
                "Spline type": "StepForward",
                "Existing": "Replace",
                "Match": "Z.*",
                "Use Regex": false,
                "Match paths": true,
                "Min duration": 5,
                "Max duration": 300,
                "Criteria": {
                    "Criteria 1": {
                        "channel": "U238",
                        "comparator": "InRange",
                        "first value": 100,
                        "second value": 5000,
                        "enabled": true
                    },
                    "Criteria 2": {
                        "channel": "TotalBeam",
                        "comparator": "GreaterThan",
                        "first value": 100000.0,
                        "second value": 0,
                        "enabled": false
                    }
                },
                "NoMatches": "Warning",
                "IgnoreBeforeAfterMassSpec": true
            }
        }
    ]
}