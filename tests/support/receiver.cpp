// Starting, asking and stopping the reference receiver through host commands.
#include "receiver.h"

#include <stdio.h>
#include <stdlib.h>

#include <sstream>

#include "host_command.h"

namespace {

const char kFlatten[] =
    "import json,sys\n"
    "def walk(prefix, value):\n"
    "    if isinstance(value, dict):\n"
    "        for k, v in value.items(): walk(prefix + [str(k)], v)\n"
    "    elif isinstance(value, list):\n"
    "        for i, v in enumerate(value): walk(prefix + [str(i)], v)\n"
    "    else:\n"
    "        text = json.dumps(value) if not isinstance(value, str) else value\n"
    "        print('.'.join(prefix) + '=' + text.replace('\\\\', '\\\\\\\\').replace('\\n', '\\\\n'))\n"
    "walk([], json.load(open(sys.argv[1])))\n";

std::string Unescape(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            ++i;
            out += text[i] == 'n' ? '\n' : text[i];
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

std::string HostPython()
{
    return "\"$(command -v /usr/bin/python3 || echo python3)\"";
}

std::string ReceiverScript()
{
    return SUPPORTAL_SOURCE_DIR "/scripts/receiver.py";
}

namespace {

// Starts `script` (a Python script of the source tree) with `arguments` on the host, detached
// from the starting shell (so that the host command ends while it runs) and from / (the host
// command's own folder is deleted when it returns); it writes its port to `folder`\port and
// its output to `folder`\log. Returns the port, or 0 when it did not come up.
int StartHostServer(const TempFolder& folder, const std::string& script, const std::string& arguments)
{
    const std::string unixFolder = UnixPath(folder.path());
    const std::string command = "cd / && setsid " + HostPython() + " " + ShellQuote(script) + " --port-file "
        + ShellQuote(unixFolder + "/port") + " " + arguments + " >" + ShellQuote(unixFolder + "/log")
        + " 2>&1 </dev/null & echo $! >" + ShellQuote(unixFolder + "/pid");
    HostResult started = RunHostCommand(command);
    if (!started.finished || started.exitCode != 0)
        return 0;
    const std::string portFile = folder / "port";
    if (!WaitUntil([&] { return FileExists(portFile) && !ReadTextFile(portFile).empty(); }, 20000))
        return 0;
    return atoi(ReadTextFile(portFile).c_str());
}

// Stops the server StartHostServer started in `folder`.
void StopHostServer(const TempFolder& folder)
{
    if (!FileExists(folder / "pid"))
        return;
    // Gone, or a zombie that nobody has reaped yet (in a container, maybe nobody will).
    RunHostCommand("pid=$(cat " + ShellQuote(UnixPath(folder / "pid")) + ")\n"
                   "gone() { ! kill -0 \"$pid\" 2>/dev/null || [ \"$(cut -d' ' -f3 /proc/$pid/stat)\" = Z ]; }\n"
                   "kill \"$pid\" 2>/dev/null\n"
                   "for i in $(seq 100); do gone && exit 0; sleep 0.05; done\n"
                   "kill -9 \"$pid\" 2>/dev/null; exit 0");
}

} // namespace

// It ends itself after ten minutes should the test never stop it.
Receiver::Receiver(const std::string& options) : m_folder("receiver")
{
    m_store = m_folder / "store";
    m_port = StartHostServer(m_folder, ReceiverScript(),
                             "--store " + ShellQuote(UnixPath(m_store)) + " --lifetime 600 " + options);
}

Receiver::~Receiver()
{
    StopHostServer(m_folder);
}

ThrottlingProxy::ThrottlingProxy(int targetPort, unsigned bytesPerSecond) : m_folder("proxy")
{
    m_port = StartHostServer(m_folder, SUPPORTAL_SOURCE_DIR "/scripts/throttle_proxy.py",
                             "--target-port " + std::to_string(targetPort) + " --rate "
                                 + std::to_string(bytesPerSecond) + " --lifetime 300");
}

ThrottlingProxy::~ThrottlingProxy()
{
    StopHostServer(m_folder);
}

std::string ThrottlingProxy::Url() const
{
    return "http://127.0.0.1:" + std::to_string(m_port);
}

std::string ThrottlingProxy::Log() const
{
    return ReadTextFile(m_folder / "log");
}

std::string Receiver::Url(const char* scheme, const char* host) const
{
    char url[128];
    snprintf(url, sizeof url, "%s://%s:%d", scheme, host, m_port);
    return url;
}

std::string Receiver::Upload(int n) const
{
    char name[32];
    snprintf(name, sizeof name, "\\upload-%04d", n);
    return m_store + name;
}

int Receiver::Requests() const
{
    int n = 0;
    while (FileExists(Upload(n + 1)))
        ++n;
    return n;
}

bool Receiver::WaitForReceipts(int n, unsigned timeoutMs) const
{
    return WaitUntil([&] { return FileExists(Upload(n) + "\\receipt.json"); }, timeoutMs);
}

std::map<std::string, std::string> Receiver::Receipt(int n) const
{
    std::map<std::string, std::string> receipt;
    TempFolder scratch("receipt");
    WriteTextFile(scratch / "flatten.py", kFlatten);
    HostResult result = RunHostCommand(HostPython() + " " + ShellQuote(UnixPath(scratch / "flatten.py")) + " "
                                       + ShellQuote(UnixPath(Upload(n) + "\\receipt.json")));
    std::istringstream lines(result.output);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t equals = line.find('=');
        if (equals != std::string::npos)
            receipt[line.substr(0, equals)] = Unescape(line.substr(equals + 1));
    }
    return receipt;
}

std::string Receiver::Log() const
{
    return ReadTextFile(m_folder / "log");
}
