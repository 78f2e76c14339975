#!/usr/bin/python3
"""The FOR benchmark's data: one definitions file and the same data as JSON.

    for_data.py <entries> <definitions file> <JSON file>
"""
import json
import sys

KINDS = ("alpha", "beta", "gamma", "delta")
TYPES = ("int", "long", "unsigned", "short")


def entries(count):
    for i in range(count):
        yield {
            "name": "item_%06d" % i,
            "type": TYPES[i % len(TYPES)],
            "value": str(i * 7 % 1000),
            "desc": "entry number %d of the table" % i,
            "kind": KINDS[i * 3 % len(KINDS)] if i % 5 else "other%d" % (i % 7),
            "flag": i % 3 == 0,
        }


def main():
    count, def_path, json_path = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    data = list(entries(count))
    with open(def_path, "w") as out:
        out.write("tembrel definitions for;\n")
        for e in data:
            out.write('entry = { name = %s; type = %s; value = %s; desc = "%s"; kind = %s; flag = %d; };\n'
                      % (e["name"], e["type"], e["value"], e["desc"], e["kind"], e["flag"]))
    with open(json_path, "w") as out:
        json.dump({"entry": data}, out)


main()
