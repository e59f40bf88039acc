"""The install step: a fresh interpreter imports the installed module from any folder."""
import os
import subprocess
import sys
import tempfile
import unittest

from quarlo_test_env import BUILD_DIR

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
INSTALL = os.path.join(ROOT, "scripts", "install.sh")


class InstallTest(unittest.TestCase):
    def test_virtual_environment_imports_the_installed_module(self):
        with tempfile.TemporaryDirectory() as scratch:
            venv = os.path.join(scratch, "venv")
            subprocess.run([sys.executable, "-m", "venv", "--without-pip", venv], check=True)
            env = dict(os.environ, BUILD_DIR=os.path.abspath(BUILD_DIR))
            env.pop("PYTHONPATH", None)
            for _ in range(2):  # a second install replaces the first
                subprocess.run([INSTALL, "--prefix", venv], check=True, env=env,
                               stdout=subprocess.DEVNULL)
            elsewhere = os.path.join(scratch, "elsewhere")
            os.mkdir(elsewhere)
            probe = ("import libquarlo_transport_python as q, sys; "
                     "print(q.__version__); print(q.__file__)")
            result = subprocess.run([os.path.join(venv, "bin", "python"), "-c", probe],
                                    cwd=elsewhere, env=env, check=True,
                                    stdout=subprocess.PIPE, universal_newlines=True)
            version, location = result.stdout.split()
            self.assertEqual(version, "0.1.10-beta")
            self.assertTrue(os.path.realpath(location).startswith(os.path.realpath(venv)), location)

    def test_refuses_a_folder_that_is_not_a_virtual_environment(self):
        with tempfile.TemporaryDirectory() as scratch:
            result = subprocess.run([INSTALL, "--prefix", scratch], stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, universal_newlines=True)
            self.assertNotEqual(result.returncode, 0)
            self.assertIn("not a virtual environment", result.stderr)


if __name__ == "__main__":
    unittest.main()
