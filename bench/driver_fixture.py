# A large driver setup for the driver benchmarks: a registry file (UTF-16 with BOM, for
# regedit) holding 5000 device keys with their class, interface and reinstall keys and 300
# services under one control set, and an INF store of INF_COUNT files, a few of them Teller Scan's.
#   python3 driver_fixture.py REG_FILE INF_FOLDER INF_COUNT [CONTROL_SET]
# CONTROL_SET is the key under HKLM\SYSTEM ("ControlSet001" unless given); the INF store's
# files are the same for any count up to the smaller one.
import os
import random
import sys

reg_path, inf_dir, inf_count = sys.argv[1], sys.argv[2], int(sys.argv[3])
control_set = sys.argv[4] if len(sys.argv) > 4 else "ControlSet001"
random.seed(7)
lines = ["Windows Registry Editor Version 5.00", ""]


def key(path, values):
    lines.append("[HKEY_LOCAL_MACHINE\\" + path + "]")
    for name, value in values:
        if isinstance(value, int):
            lines.append('"%s"=dword:%08x' % (name, value))
        else:
            lines.append('"%s"="%s"' % (name, value.replace("\\", "\\\\")))
    lines.append("")


cs = "SYSTEM\\" + control_set
classes = ["{6bdd1fc6-810f-11d0-bec7-08002be2092f}", "{36fc9e60-c465-11cf-8056-444553540000}",
           "{745a17a0-74d3-11d0-b6fe-00a0c90f57da}", "{4d36e96c-e325-11ce-bfc1-08002be10318}"]
interfaces = ["{a5dcbf10-6530-11d2-901f-00c04fb951ed}", "{6bdd1fc6-810f-11d0-bec7-08002be2092f}",
              "{4d1e55b2-f16f-11cf-88cb-001111000030}", "{884b96c3-56ef-11d1-bc8c-00a0c91405dd}",
              "{53f56307-b6bf-11d0-94f2-00a0c91efb8b}"]
# 2500 devices, each a device id key and an instance key: 5000 device keys.
for n in range(2500):
    vid, pid = (0x08B1, 0x0008 + n % 4) if n % 500 == 0 else (0x1000 + n % 700, n)
    dev = "VID_%04X&PID_%04X" % (vid, pid)
    cls = classes[n % 4]
    instance = "%04d" % (n // 4)
    key(cs + "\\Enum\\USB\\" + dev, [])
    key(cs + "\\Enum\\USB\\" + dev + "\\6&%x&0&1" % n,
        [("DeviceDesc", "USB device %d" % n), ("HardwareID", "USB\\%s&REV_0100" % dev),
         ("CompatibleIDs", "USB\\Class_ff&SubClass_00"), ("ClassGUID", cls),
         ("Driver", cls + "\\" + instance), ("Mfg", "Maker %d" % (n % 50)),
         ("Service", "usbsvc%d" % (n % 40)), ("ConfigFlags", 0)])
    key(cs + "\\Control\\Class\\" + cls + "\\" + instance,
        [("DriverDesc", "USB device %d" % n), ("MatchingDeviceId", "usb\\" + dev.lower()),
         ("InfPath", "oem%d.inf" % (1000 + n % 500)), ("ProviderName", "Maker %d" % (n % 50)),
         ("DriverVersion", "1.0.%d.0" % n), ("DriverDate", "1-1-2008")])
    iface = interfaces[n % 5]
    # Interface keys keep the case the hub reported: "Vid_08b1&Pid_0008" for the scanner.
    link = "Vid_%04x&Pid_%04x" % (vid, pid) if vid == 0x08B1 else dev
    key(cs + "\\Control\\DeviceClasses\\" + iface + "\\##?#USB#%s#6&%x&0&1#%s" % (link, n, iface),
        [("DeviceInstance", "USB\\%s\\6&%x&0&1" % (dev, n))])
for n in range(300):
    name = ["TS220", "TS220Loader", "TSUSB2"][n] if n < 3 else "Service%03d" % n
    key(cs + "\\Services\\" + name, [("Type", 1), ("Start", 3), ("ErrorControl", 1),
                                      ("ImagePath", "system32\\drivers\\%s.sys" % name)])
for n in range(200):
    dev = "VID_08B1&PID_0008" if n % 50 == 0 else "VID_%04X&PID_%04X" % (0x2000 + n, n)
    key("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Reinstall\\%04d" % n,
        [("DeviceInstanceIds", "USB\\%s\\5&%x" % (dev, n)), ("Description", "Device %d" % n)])
with open(reg_path, "wb") as out:
    out.write(b"\xff\xfe" + "\r\n".join(lines).encode("utf-16-le"))

# The INF store: four INFs of 2 to 30 KB to one PNF; one file in a hundred is the scanner's.
words = "Signature DriverVer Provider Class ClassGuid CatalogFile CopyFiles AddReg AddService".split()
for n in range(inf_count):
    ext = "pnf" if n % 5 == 4 else "inf"
    own = n % 100 == 0
    body = ["[Version]", 'Signature="$Windows NT$"', "DriverVer=01/01/2008,1.0.%d.0" % n,
            "[Models.NTx86]"]
    for d in range(random.randint(20, 400)):
        body.append("%%Dev%d%%=Install%d,USB\\VID_%04X&PID_%04X" % (d, d, 0x3000 + n, d))
        body.append("%s=%s%d" % (random.choice(words), random.choice(words), d))
    if own:
        body.insert(5, "%TS%=Install,USB\\VID_08B1&PID_0008")
    text = "\r\n".join(body) + "\r\n"
    data = (b"\x01\x01\x02\x00" + b"\x00" * 60 + text.replace("\r\n", "\0").encode("utf-16-le")
            if ext == "pnf" else text.encode("ascii"))
    with open(os.path.join(inf_dir, "oem%d.%s" % (1000 + n, ext)), "wb") as out:
        out.write(data)
