#!/usr/bin/python3
"""The Jinja2 side of the FOR benchmark: render a template over JSON data.

    for_jinja.py <template> <JSON file> <output file>
"""
import json
import sys

import jinja2


def main():
    tpl_path, json_path, out_path = sys.argv[1:4]
    with open(tpl_path) as f:
        template = jinja2.Template(f.read(), keep_trailing_newline=True)
    with open(json_path) as f:
        data = json.load(f)
    with open(out_path, "w") as out:
        out.write(template.render(data))


main()
