#!/usr/bin/env python3
"""Checks JSON documents against a JSON schema: the part of the schema
language that the kit's schemas use (type, one or a list of them, enum, const, required,
properties, additionalProperties, items, minItems, maxItems,
minProperties, minimum and local $ref).  Any other keyword of the schema
is refused, so that a schema never says more than is checked.

    schema_check.py SCHEMA DOCUMENT [DOCUMENT...]

Exit status 0 when every document follows the schema, 1 when one does not
(each fault on standard error), 2 when the schema uses what is not known.
"""

import json
import sys

KNOWN = {"$schema", "$id", "$defs", "$ref", "title", "description", "type", "enum", "const",
         "required", "properties", "additionalProperties", "items", "minItems", "maxItems",
         "minProperties", "minimum"}
TYPES = {
    "null": lambda v: v is None,
    "object": lambda v: isinstance(v, dict),
    "array": lambda v: isinstance(v, list),
    "string": lambda v: isinstance(v, str),
    "boolean": lambda v: isinstance(v, bool),
    "integer": lambda v: isinstance(v, int) and not isinstance(v, bool),
    "number": lambda v: isinstance(v, (int, float)) and not isinstance(v, bool),
}


class UnknownKeyword(Exception):
    pass


def check(value, schema, root, where, faults):
    unknown = set(schema) - KNOWN
    if unknown:
        raise UnknownKeyword(", ".join(sorted(unknown)))
    if "$ref" in schema:
        target = root
        for part in schema["$ref"].lstrip("#/").split("/"):
            target = target[part]
        check(value, target, root, where, faults)
    if "type" in schema:
        types = schema["type"] if isinstance(schema["type"], list) else [schema["type"]]
        if not any(TYPES[t](value) for t in types):
            faults.append("%s: %r is not of type %s" % (where, value, " or ".join(types)))
            return
    if "enum" in schema and value not in schema["enum"]:
        faults.append("%s: %r is not one of %s" % (where, value, schema["enum"]))
    if "const" in schema and value != schema["const"]:
        faults.append("%s: %r is not %r" % (where, value, schema["const"]))
    if "minimum" in schema and TYPES["number"](value) and value < schema["minimum"]:
        faults.append("%s: %r is below %r" % (where, value, schema["minimum"]))
    if isinstance(value, dict):
        for name in schema.get("required", []):
            if name not in value:
                faults.append("%s: %s is missing" % (where, name))
        if len(value) < schema.get("minProperties", 0):
            faults.append("%s: fewer than %d members" % (where, schema["minProperties"]))
        properties = schema.get("properties", {})
        for name, member in value.items():
            if name in properties:
                check(member, properties[name], root, where + "." + name, faults)
            elif schema.get("additionalProperties", True) is False:
                faults.append("%s: %s is not allowed" % (where, name))
    if isinstance(value, list):
        if len(value) < schema.get("minItems", 0):
            faults.append("%s: fewer than %d items" % (where, schema["minItems"]))
        if "maxItems" in schema and len(value) > schema["maxItems"]:
            faults.append("%s: more than %d items" % (where, schema["maxItems"]))
        if "items" in schema:
            for k, item in enumerate(value):
                check(item, schema["items"], root, "%s[%d]" % (where, k), faults)


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    with open(sys.argv[1], encoding="utf-8") as f:
        schema = json.load(f)
    faults = []
    try:
        for name in sys.argv[2:]:
            with open(name, encoding="utf-8") as f:
                document = json.load(f)
            where = "$" if len(sys.argv) == 3 else name + ": $"
            check(document, schema, schema, where, faults)
    except UnknownKeyword as e:
        print("schema_check.py: the schema uses what is not checked: %s" % e, file=sys.stderr)
        return 2
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
