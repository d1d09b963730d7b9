# Prints the reference materials the program knows (those of the reference-material folder of the
# settings) and, for each, how many values it carries and its uranium value where it has one.
#
#     ostrel4 --python "exec(open('materials.py').read())"
for name in sorted(data.referenceMaterialNames()):
    values = data.referenceMaterialData(name)
    uranium = values.get("U")
    print("%s\t%d values\t%s" % (name, len(values), "U %s" % uranium if uranium is not None else ""))
