#!/usr/bin/env python3
"""Writes a small name table (MyInfo.dat) for screenshots and trying the program out."""
import struct
import sys

NAMES = [("Smith", "John"), ("Jones", "Mary"), ("Brown", "Ann"), ("miller", "Bob"),
         ("Adams", "Eve"), ("Zhang", "Li"), ("Meier", "Hans"), ("Baker", "Sue"),
         ("Clark", "Tom"), ("Davis", "Kim"), ("Evans", "Ian"), ("Fox", "Amy")]


def record(ident, last, first):
    def text(value):
        data = value.encode("cp1252")
        return bytes([len(data)]) + data.ljust(80, b"\0")
    return struct.pack("<i", ident) + text(last) + text(first) + bytes(301)


def main(path):
    with open(path, "wb") as out:
        out.write(struct.pack("<i", len(NAMES)) + bytes(1017))  # header: Counter
        for ident, (last, first) in enumerate(NAMES):
            out.write(record(ident, last, first))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "MyInfo.dat")
