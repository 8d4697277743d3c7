#!/usr/bin/env python3
"""check_schema.py SCHEMA DOCUMENT: checks a JSON document against the part
of JSON Schema that the kit's schemas use (type, enum, required,
properties, additionalProperties, items, minimum).  Exit status 0 when it
holds, 1 with the first fault on standard error."""
import json
import sys

TYPES = {
    "object": dict, "array": list, "string": str, "boolean": bool,
    "null": type(None),
}


def is_type(value, name):
    if name == "integer":
        return isinstance(value, int) and not isinstance(value, bool)
    if name == "number":
        return isinstance(value, (int, float)) and not isinstance(value, bool)
    return isinstance(value, TYPES[name])


def check(schema, value, where):
    types = schema.get("type")
    if types is not None:
        names = types if isinstance(types, list) else [types]
        if not any(is_type(value, n) for n in names):
            raise ValueError(f"{where}: {value!r} is not of type {types}")
    if "enum" in schema and value not in schema["enum"]:
        raise ValueError(f"{where}: {value!r} is not one of {schema['enum']}")
    if "minimum" in schema and is_type(value, "number") and value < schema["minimum"]:
        raise ValueError(f"{where}: {value} is below {schema['minimum']}")
    if isinstance(value, dict):
        for key in schema.get("required", []):
            if key not in value:
                raise ValueError(f"{where}: member {key} is missing")
        props = schema.get("properties", {})
        for key, member in value.items():
            if key in props:
                check(props[key], member, f"{where}.{key}")
            elif schema.get("additionalProperties") is False:
                raise ValueError(f"{where}: member {key} is not in the schema")
    if isinstance(value, list) and "items" in schema:
        for k, item in enumerate(value):
            check(schema["items"], item, f"{where}[{k}]")


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        schema = json.load(f)
    with open(sys.argv[2], encoding="utf-8") as f:
        document = json.load(f)
    try:
        check(schema, document, "$")
    except ValueError as fault:
        print(fault, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
