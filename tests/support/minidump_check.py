#!/usr/bin/env python3
"""Reads a minidump file on its own (no debugging library) and prints what a crash report's
tests check, one fact a line:
    signature MDMP
    exception CODE thread ID module NAME   (the module holding the exception address)
    thread ID                              (every thread listed)
    module NAME                            (every module listed, full path)
    stream TYPE                            (every stream in the directory)
    found HEX ansi|utf16 OFFSET            (each place a --find text is, in either encoding)
Exits 1 with a message when the file is not a minidump, and 2 when --thread is given and the
exception stream names another thread (or there is none).
    minidump_check.py FILE [--thread ID] [--find HEX]...
"""
import argparse
import struct
import sys

THREAD_LIST, MODULE_LIST, EXCEPTION = 3, 4, 6


def occurrences(data, needle):
    at = data.find(needle)
    while at >= 0:
        yield at
        at = data.find(needle, at + 1)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('file')
    parser.add_argument('--thread', type=int, help='the thread the exception must be on')
    parser.add_argument('--find', action='append', default=[], metavar='HEX',
                        help='bytes of an 8-bit text to look for, as ANSI and as UTF-16LE')
    args = parser.parse_args()
    data = open(args.file, 'rb').read()
    if len(data) < 32 or data[:4] != b'MDMP':
        print('not a minidump: %r' % data[:4])
        return 1
    print('signature MDMP')
    count, directory = struct.unpack_from('<II', data, 8)
    streams = {}
    for i in range(count):
        kind, size, rva = struct.unpack_from('<III', data, directory + 12 * i)
        streams[kind] = (size, rva)
        print('stream %d' % kind)
    modules = []
    if MODULE_LIST in streams:
        _, rva = streams[MODULE_LIST]
        (number,) = struct.unpack_from('<I', data, rva)
        for i in range(number):
            at = rva + 4 + 108 * i
            base, size, _, _, name_rva = struct.unpack_from('<QIIII', data, at)
            (length,) = struct.unpack_from('<I', data, name_rva)
            name = data[name_rva + 4:name_rva + 4 + length].decode('utf-16-le')
            modules.append((base, size, name))
            print('module %s' % name)
    if THREAD_LIST in streams:
        _, rva = streams[THREAD_LIST]
        (number,) = struct.unpack_from('<I', data, rva)
        for i in range(number):
            (thread,) = struct.unpack_from('<I', data, rva + 4 + 48 * i)
            print('thread %d' % thread)
    exception_thread = None
    if EXCEPTION in streams:
        _, rva = streams[EXCEPTION]
        exception_thread, _, code, _, _, address = struct.unpack_from('<IIIIQQ', data, rva)
        owner = next((name for base, size, name in modules if base <= address < base + size), '-')
        print('exception 0x%08X thread %d module %s' % (code, exception_thread, owner))
    for text in args.find:
        raw = bytes.fromhex(text)
        wide = raw.decode('cp1252').encode('utf-16-le')
        for encoding, needle in (('ansi', raw), ('utf16', wide)):
            for at in occurrences(data, needle):
                print('found %s %s %d' % (text, encoding, at))
    if args.thread is not None and exception_thread != args.thread:
        print('the exception is on thread %s, not on thread %d' % (exception_thread, args.thread))
        return 2
    return 0


if __name__ == '__main__':
    sys.exit(main())
