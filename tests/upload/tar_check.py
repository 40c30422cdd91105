#!/usr/bin/env python3
"""Reads an archive with Python's tarfile, as the support staff's tools do, and prints what it
found, one line per member (name, size, time, mode in octal, type, user and group names and
the MD5 of its data, separated by tabs), then whether the archive ends as it should: a last
line "end records=1 zeros=1" for whole 10240-byte records and at least two zero blocks after
the last member. Used by the upload tests through RunHostCommand.

    tar_check.py ARCHIVE [--no-data]
"""
import hashlib
import os
import sys
import tarfile


def main():
    path = sys.argv[1]
    with_data = "--no-data" not in sys.argv[2:]
    size = os.path.getsize(path)
    members = []
    with tarfile.open(path, "r:") as tar:
        for info in tar:
            md5 = "-"
            if with_data and info.isreg():
                digest = hashlib.md5()
                with tar.extractfile(info) as data:
                    for block in iter(lambda: data.read(1 << 20), b""):
                        digest.update(block)
                md5 = digest.hexdigest()
            members.append("\t".join([info.name, str(info.size), str(info.mtime), "%o" % info.mode,
                                      info.type.decode("latin-1"), info.uname, info.gname, md5]))
        end = tar.offset   # where the zero blocks begin
    with open(path, "rb") as f:
        f.seek(end)
        tail = f.read()
    for line in members:
        print(line)
    print("end records=%d zeros=%d" % (size % 10240 == 0,
                                       len(tail) >= 1024 and tail.count(0) == len(tail)))


if __name__ == "__main__":
    main()
