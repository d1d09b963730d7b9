{
    "Actions": [
        {
            "Name": "Ca values",
            "Type": "LoadISValues",
            "Settings": {
                "Method": "From file",
                "File": "/data/is_values.csv",
                "Group": "Zircon",
                "Channel": "Ca",
                "Value": "12.5",
                "Units": "ppm",
                "RMs": false,
                "UseImportedRMValues": true
            }
        }
    ]
}