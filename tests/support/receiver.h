// The reference receiving server (scripts/receiver.py) for tests: started on the host for one
// test on a free loopback port, stopped at the end of its scope. Each request it receives gets
// a folder in its store (upload-0001, ...) with the request head as received (password
// masked), the part's head and tail bytes, the archive, the extracted members and a receipt.
#pragma once

#include <map>
#include <string>

#include "test_files.h"

class Receiver {
public:
    // `options` are the receiver's command-line options for the answer, e.g. "--status 401",
    // or "--cert C --key K" for HTTPS (Unix paths); quote them for the shell.
    explicit Receiver(const std::string& options = std::string());
    ~Receiver();
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;

    bool running() const { return m_port != 0; }
    int port() const { return m_port; }
    // "http://127.0.0.1:<port>", or with `scheme` and `host` given, e.g. https and localhost.
    std::string Url(const char* scheme = "http", const char* host = "127.0.0.1") const;

    // The Windows path of request `n`'s folder (1 is the first request).
    std::string Upload(int n) const;
    // How many requests have reached the server so far.
    int Requests() const;
    // Waits until `n` requests have a receipt (or the timeout passes); true when they have.
    bool WaitForReceipts(int n, unsigned timeoutMs = 20000) const;
    // Request `n`'s receipt flattened to "key" -> value (nested keys joined by '.', list items
    // by their index; texts without quotes, null as "null", true and false as such).
    std::map<std::string, std::string> Receipt(int n) const;
    // What the server printed (its log).
    std::string Log() const;

private:
    TempFolder m_folder;
    std::string m_store;
    int m_port = 0;
};

// A slow uplink in front of a server on the loopback (scripts/throttle_proxy.py): passes the
// client's bytes to `targetPort` at most `bytesPerSecond`, the answers back as they come.
// Started for one test, stopped at the end of its scope (and by itself after five minutes).
class ThrottlingProxy {
public:
    ThrottlingProxy(int targetPort, unsigned bytesPerSecond);
    ~ThrottlingProxy();
    ThrottlingProxy(const ThrottlingProxy&) = delete;
    ThrottlingProxy& operator=(const ThrottlingProxy&) = delete;

    bool running() const { return m_port != 0; }
    std::string Url() const;
    std::string Log() const;

private:
    TempFolder m_folder;
    int m_port = 0;
};

// The Unix path of the reference receiver's script in the source tree.
std::string ReceiverScript();

// The host's Python 3 as a shell word: the system's own where there is one (a version
// manager's shim in front of it on the PATH can take seconds to start), else `python3`.
std::string HostPython();
