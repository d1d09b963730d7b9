{
    "Actions": [
        {
            "Name": "Trim to signal",
            "Type": "AdjustSelections",
            "Settings": {
                "Group": "Zircon",
                "Link": false,
                "MinDuration": 2.5,
                "Criteria": {
                    "Criteria 1": {
                        "channel": "Ca43",
                        "comparator": "GreaterThan",
                        "first value": 2000,
                        "second value": 0,
                        "enabled": true
                    }
                }
            }
        }
    ]
}