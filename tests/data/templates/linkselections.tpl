{
    "Actions": [
        {
            "Name": "Link spots",
            "Type": "LinkSelections",
            "Settings": {
                "Group": "Zircon",
                "MaxGap": 120
            }
        }
    ]
}