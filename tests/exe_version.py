#!/usr/bin/env python3
"""Prints the version information of a Windows program, as its Properties
show it: the fixed file and product versions, then each string, a line
each, "Name=Value".

  exe_version.py PROGRAM.exe

It reads the VS_VERSIONINFO resource as Windows does, by its structure:
each node a length, a value's length, a type, a UTF-16LE key, and its
value and children at 32-bit boundaries.  A program without one fails.
"""
import struct
import sys

KEY = "VS_VERSION_INFO".encode("utf-16le") + b"\0\0"
FIXED_SIGNATURE = 0xFEEF04BD


def aligned(offset, start):
    return start + (offset - start + 3) // 4 * 4


def node(data, start):
    """The node at START: its key, value bytes, children and end."""
    length, value_length, kind = struct.unpack_from("<3H", data, start)
    end = start + length
    key_end = start + 6
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[start + 6:key_end].decode("utf-16le")
    at = aligned(key_end + 2, start)
    # A string's value length counts UTF-16 characters, a binary's bytes.
    size = value_length * 2 if kind == 1 else value_length
    value = data[at:at + size]
    at = aligned(at + size, start)
    children = []
    while at < end:
        child = node(data, at)
        children.append(child)
        at = aligned(child[3], start)
    return key, value, children, end


def main():
    data = open(sys.argv[1], "rb").read()
    found = data.find(KEY)
    if found < 6:
        sys.exit(f"{sys.argv[1]} has no version information")
    key, fixed, children, _ = node(data, found - 6)
    signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", fixed)
    if signature != FIXED_SIGNATURE:
        sys.exit(f"{sys.argv[1]}: the version information has no fixed part")

    def dotted(ms, ls):
        return f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"

    print(f"fixed FileVersion={dotted(file_ms, file_ls)}")
    print(f"fixed ProductVersion={dotted(product_ms, product_ls)}")
    for block in children:
        if block[0] != "StringFileInfo":
            continue
        for table in block[2]:
            for name, value, _, _ in table[2]:
                print(f"{name}={value.decode('utf-16le').rstrip(chr(0))}")


main()
