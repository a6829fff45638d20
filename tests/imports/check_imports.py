#!/usr/bin/env python3
"""The libraries that the programs import at load time, read from their import
tables: none of the windowing, component, shell or sockets libraries, which
the programs bind by name when (and only when) they need them.

Usage: check_imports.py PROGRAM.exe...
"""
import struct
import sys

# Bound by name instead: the windowing library at start, the component and
# shell libraries with the first shortcut or Startup folder, the shell's
# light-weight library with the first document or URL, the sockets library
# with the first "waitfor" host.
NOT_IMPORTED = {"user32.dll", "ole32.dll", "shell32.dll", "shlwapi.dll", "ws2_32.dll"}


def imported_libraries(path):
    """The names of the libraries in the import table of a 64-bit program."""
    data = open(path, "rb").read()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise ValueError(f"{path}: not a PE file")
    sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
    optional = pe + 24
    if struct.unpack_from("<H", data, optional)[0] != 0x20B:
        raise ValueError(f"{path}: not a 64-bit program")
    import_rva, _ = struct.unpack_from("<II", data, optional + 112 + 8)  # data directory 1
    table = []
    for i in range(sections):
        size, rva, raw_size, raw = struct.unpack_from("<IIII", data, optional + optional_size + 40 * i + 8)
        table.append((rva, max(size, raw_size), raw))

    def offset(rva):
        for start, size, raw in table:
            if start <= rva < start + size:
                return raw + rva - start
        raise ValueError(f"{path}: address {rva:#x} in no section")

    names = []
    descriptor = offset(import_rva)
    while True:
        fields = struct.unpack_from("<IIIII", data, descriptor)
        if not any(fields):
            return names
        name = offset(fields[3])
        names.append(data[name:data.index(b"\0", name)].decode("ascii"))
        descriptor += 20


def main(paths):
    failed = False
    for path in paths:
        names = imported_libraries(path)
        found = sorted(n for n in names if n.lower() in NOT_IMPORTED)
        print(f"{path}: imports {', '.join(names)}")
        if not names:
            print(f"{path}: no import table read")
            failed = True
        if found:
            print(f"{path}: imports {', '.join(found)} at load time; bind them by name instead")
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
