{
    "Actions": [
        {
            "Name": "Move high Pb",
            "Type": "MoveSelections",
            "Settings": {
                "Method": "Property Value",
                "ToGroup": "Rejected",
                "FromGroup": "Zircon",
                "Channel": "Pb208",
                "Logic": "is less than",
                "PropertyLogic": "contains",
                "Property": "Comment",
                "MoveValue": "bad",
                "Preserve": false
            }
        }
    ]
}