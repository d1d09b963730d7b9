{
    "Actions": [
        {
            "Name": "Tag spots",
            "Type": "AddSelectionProperties",
            "Settings": {
                "Method": "Set property for selections",
                "GroupName": "Zircon",
                "GroupRegex": false,
                "SelMatchText": "Spot_.*",
                "SelRegex": true,
                "ExludeBaselines": true,
                "PropertyName": "Mineral",
                "PropertyValue": "zircon"
            }
        }
    ]
}