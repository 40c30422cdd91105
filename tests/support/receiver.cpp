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

Receiver::Receiver(const std::string& options) : m_folder("receiver")
{
    m_store = m_folder / "store";
    const std::string unixFolder = UnixPath(m_folder.path());
    m_pid = unixFolder + "/pid";
    // Detached from the script's shell, so that the host command ends while it runs, and
    // started from / (the host command's own folder is deleted when it returns); it ends
    // itself after ten minutes should the test never stop it.
    const std::string script =
        "cd / && setsid " + HostPython() + " " + ShellQuote(ReceiverScript()) + " --store " + ShellQuote(unixFolder + "/store")
        + " --port-file " + ShellQuote(unixFolder + "/port") + " --pid-file " + ShellQuote(m_pid)
        + " --lifetime 600 " + options + " >" + ShellQuote(unixFolder + "/log") + " 2>&1 </dev/null &";
    HostResult started = RunHostCommand(script);
    if (!started.finished || started.exitCode != 0)
        return;
    const std::string portFile = m_folder / "port";
    if (!WaitUntil([&] { return FileExists(portFile) && !ReadTextFile(portFile).empty(); }, 20000))
        return;
    m_port = atoi(ReadTextFile(portFile).c_str());
}

Receiver::~Receiver()
{
    if (FileExists(m_folder / "pid")) {
        // Gone, or a zombie that nobody has reaped yet (in a container, maybe nobody will).
        RunHostCommand("pid=$(cat " + ShellQuote(m_pid) + ")\n"
                       "gone() { ! kill -0 \"$pid\" 2>/dev/null || [ \"$(cut -d' ' -f3 /proc/$pid/stat)\" = Z ]; }\n"
                       "kill \"$pid\" 2>/dev/null\n"
                       "for i in $(seq 100); do gone && exit 0; sleep 0.05; done\n"
                       "kill -9 \"$pid\" 2>/dev/null; exit 0");
    }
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
