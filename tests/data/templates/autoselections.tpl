{
    "Actions": [
        {
            "Name": "Auto selections",
            "Type": "AutoSelections",
            "Settings": {
                "Source": "Laser Log Samples",
                "Replace": false,
                "RemoveDupNum": true,
                "MatchCutoff": 0.7,
                "StartTrim": 150,
                "EndTrim": 2.5,
                "AutoBaseline": true,
                "BaselineName": "Gas",
                "BaselineRevTrim": -3,
                "BaselineDuration": 20,
                "IgnoreEarlyLateSamples": true
            }
        }
    ]
}