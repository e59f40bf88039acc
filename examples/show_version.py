"""Imports the module built for this interpreter and prints both versions."""
import sys

import libquarlo_transport_python as quarlo

print("Python %s: libquarlo_transport_python %s" % (sys.version.split()[0], quarlo.__version__))
