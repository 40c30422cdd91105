#!/usr/bin/env python3
"""A throttling proxy on the loopback, standing in for a slow uplink in tests.

It listens on 127.0.0.1 and passes every connection through to a target port on 127.0.0.1,
carrying the client's bytes at most --rate bytes a second (the answer comes back unthrottled),
in small pieces, so that the client sees a link that slow. Its own receive buffer is kept small
so that the client's data waits in the client's socket rather than here. It ends by itself
after --lifetime seconds and handles at most --connections connections. Standard library only.
"""

import argparse
import os
import socket
import sys
import threading
import time

PIECE = 1024


def pump_throttled(source, target, rate, log):
    """Client to server: at most `rate` bytes a second, a piece at a time."""
    start = time.monotonic()
    passed = 0
    try:
        while True:
            data = source.recv(min(PIECE, rate))
            if not data:
                break
            target.sendall(data)
            passed += len(data)
            due = start + passed / rate
            delay = due - time.monotonic()
            if delay > 0:
                time.sleep(delay)
    except OSError as error:
        log("upstream ended: %s" % error)
    finally:
        log("passed %d bytes up" % passed)
        try:
            target.shutdown(socket.SHUT_WR)
        except OSError:
            pass


def pump(source, target):
    """Server to client, as it comes."""
    try:
        while True:
            data = source.recv(65536)
            if not data:
                break
            target.sendall(data)
    except OSError:
        pass
    finally:
        try:
            target.shutdown(socket.SHUT_WR)
        except OSError:
            pass


def serve(client, options, log):
    with client:
        try:
            server = socket.create_connection(("127.0.0.1", options.target_port), timeout=10)
        except OSError as error:
            log("cannot reach the target: %s" % error)
            return
        server.settimeout(None)
        with server:
            up = threading.Thread(target=pump_throttled, args=(client, server, options.rate, log), daemon=True)
            up.start()
            pump(server, client)
            up.join(options.lifetime)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--target-port", type=int, required=True, help="port on 127.0.0.1 to pass to")
    parser.add_argument("--rate", type=int, default=8192, help="client bytes passed a second")
    parser.add_argument("--port", type=int, default=0, help="port to listen on (0: any free one)")
    parser.add_argument("--port-file", help="write the port listened on to this file")
    parser.add_argument("--lifetime", type=float, default=300, help="exit after this many seconds")
    parser.add_argument("--connections", type=int, default=8, help="connections to handle at most")
    options = parser.parse_args()
    if options.rate < 1:
        parser.error("--rate must be at least 1")

    def log(text):
        print(time.strftime("%H:%M:%S"), text, flush=True)

    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    # Set before listening, so accepted connections advertise a small window.
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    listener.bind(("127.0.0.1", options.port))
    listener.listen(8)
    port = listener.getsockname()[1]
    if options.port_file:
        with open(options.port_file + ".tmp", "w") as f:
            f.write("%d\n" % port)
        os.replace(options.port_file + ".tmp", options.port_file)
    log("listening on 127.0.0.1:%d, passing %d bytes/s to port %d" % (port, options.rate, options.target_port))
    timer = threading.Timer(options.lifetime, lambda: os._exit(0))
    timer.daemon = True
    timer.start()
    for _ in range(options.connections):
        client, _ = listener.accept()
        threading.Thread(target=serve, args=(client, options, log), daemon=True).start()
    # The last connections finish, within the lifetime.
    while threading.active_count() > 2:
        time.sleep(0.2)
    return 0


if __name__ == "__main__":
    sys.exit(main())
