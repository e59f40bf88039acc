"""Saves a motor drive's configuration to a JSON file and applies that file
back to the drive: the way to keep a known-good setup, edit it, or copy it to
another drive.

    python configuration_roundtrip.py BUS NODE FILE.json

BUS is a SocketCAN interface such as can0 or the adapter's serial device such
as /dev/ttyUSB0; NODE is the drive's node id. The file holds one object,
"Grelka Vorn", with one member per setting. The import prints the document it
applies, skips settings the file leaves out, and ignores the read-only ones
(versions, phase resistance and inductance, temperature limits, current gains).
"""
import json
import sys

import libquarlo_transport_python as quarlo

from open_bus import open_bus, wait_until_ready


def main(argv):
    if len(argv) != 4:
        print(__doc__)
        return 2
    name, node, path = argv[1], int(argv[2]), argv[3]
    bus = open_bus(name)
    try:
        drive = quarlo.Driver(node, bus)
        problem = wait_until_ready(drive, node)
        if problem:
            print(problem)
            return 1

        text = drive.exportConfiguration()
        if not text:  # one query went unanswered: nothing is exported
            print("Drive %d did not answer every query; nothing saved" % node)
            return 1
        with open(path, "w") as out:
            out.write(text)
        settings = json.loads(text)["Grelka Vorn"]
        print("Saved %d settings of drive %d to %s (firmware %s)"
              % (len(settings), node, path, settings["fw_version"]), flush=True)

        with open(path) as saved:
            applied = drive.importConfiguration(saved.read())
        print("Applied %s to drive %d: %s" % (path, node, "done" if applied else "a setting failed"))
        del drive  # before the bus, whose registry it leaves on destruction
        return 0 if applied else 1
    finally:
        bus.closeInterface()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
