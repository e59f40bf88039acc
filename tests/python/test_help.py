"""What help() shows a Python user: every method, constructor and module
function names its arguments and says in one line what it does, every query
names the elements of its tuple, and every argument is positional-only: the
names are for reading, and a keyword is refused."""
import re
import unittest

import libquarlo_transport_python as quarlo

from usb_world import captured_stdout

S = quarlo.ret_status_t
CLASSES = (quarlo.Interface, quarlo.CANInterface, quarlo.USBInterface, quarlo.Actuator,
           quarlo.Driver, quarlo.IMU, quarlo.Palric)
# What an argument takes, by the type its signature shows (str by method name:
# a bus name nothing has, a file that does not exist, a JSON text).
VALUES = {"bool": False, "int": 1, "float": 1.5, "CANBaudRate": quarlo.CANBaudRate.BAUDRATE_1M}
TEXTS = {"initInterface": "quarlo-none0", "flash": "/quarlo/no-such.hex",
         "importConfiguration": "{}"}


def registered_functions():
    """(name, function) of every method and constructor of every class and every module function."""
    for cls in CLASSES:
        for name, attribute in vars(cls).items():
            if type(attribute).__name__ == "instancemethod":
                yield "%s.%s" % (cls.__name__, name), getattr(cls, name)
    for name, attribute in vars(quarlo).items():
        if type(attribute).__name__ == "builtin_function_or_method":
            yield name, attribute


def overloads(function):
    """(signature line, help text) of each overload, as pybind11 writes them into __doc__."""
    doc = function.__doc__
    if "\nOverloaded function.\n" in doc:
        parts = re.split(r"\n\n\d+\. ", doc)[1:]
    else:
        parts = [doc]
    for part in parts:
        signature, _, text = part.partition("\n")
        yield signature, text.strip()


def parameters(signature):
    """[(name, type)] of the Python arguments after self; the type without its module."""
    inside = re.match(r"\w+\((.*)\) -> ", signature).group(1)
    pairs = [p.split(": ") for p in inside.split(", ") if p and p != "/"]
    return [(name, kind.split(".")[-1]) for name, kind in pairs if name != "self"]


def tuple_names(text):
    """The element names of the "(status, ...)" text in a query's help."""
    found = re.search(r"\(status(?:, [^,()]+)*\)", text)
    return found.group(0)[1:-1].split(", ") if found else []


class HelpTest(unittest.TestCase):
    def test_every_function_names_its_arguments_and_has_one_line_of_help(self):
        functions = list(registered_functions())
        self.assertGreater(len(functions), 290)
        for name, function in functions:
            for signature, text in overloads(function):
                with self.subTest(name, signature=signature):
                    self.assertNotRegex(signature, r"\barg\d+\b")
                    self.assertTrue(text, "no help text")
                    self.assertNotIn("\n", text)

    def test_every_query_names_each_element_of_its_tuple(self):
        bus = quarlo.CANInterface()  # never opened: every query returns at once
        devices = {
            quarlo.USBInterface: quarlo.USBInterface(),
            quarlo.Actuator: quarlo.Actuator(1, bus),
            quarlo.Driver: quarlo.Driver(2, bus),
            quarlo.IMU: quarlo.IMU(3, bus),
            quarlo.Palric: quarlo.Palric(4, bus),
        }
        queries = 0
        for cls, device in devices.items():
            for name, attribute in vars(cls).items():
                if type(attribute).__name__ != "instancemethod" or name.startswith("_"):
                    continue
                (signature, text), = overloads(getattr(cls, name))
                if not signature.endswith("-> tuple"):
                    continue
                queries += 1
                with self.subTest("%s.%s" % (cls.__name__, name)):
                    arguments = [VALUES[kind] for _, kind in parameters(signature)]
                    returned = getattr(device, name)(*arguments)
                    self.assertEqual(len(tuple_names(text)), len(returned), text)
        self.assertEqual(queries, 148)

    def test_names_that_tell_what_a_value_is(self):
        D = quarlo.Driver
        expected = [
            (D.setTorqueRampControl, ["torque", "ramp", "a3"]),
            (D.setDCBusTripLevels, ["under_voltage", "over_voltage"]),
            (D.setMotorParameters, ["pole_pairs", "kv_rating", "current_limit"]),
            (D.getMAxxxSPIRegister, ["outputEncoder", "register"]),
            (D.runMAxxxOffAxisCalibration, ["outputEncoder", "speedDegPerS"]),
            (quarlo.Actuator.flash, ["path", "skipEntry"]),
            (quarlo.Interface.initInterface, ["name"]),
        ]
        for function, names in expected:
            (signature, _), = overloads(function)
            self.assertEqual([name for name, _ in parameters(signature)], names, signature)
        for cls in (quarlo.Actuator, D, quarlo.IMU, quarlo.Palric):
            signature, _ = next(overloads(cls.__init__))
            self.assertEqual([name for name, _ in parameters(signature)], ["node_id", "interface"])
            self.assertIn("node_id (0 to 262143,", cls.__init__.__doc__)
        self.assertIn("RuntimeError for a port that does not exist or is no adapter",
                      quarlo.Interface.initInterface.__doc__)
        self.assertIn("steps of 0.001", D.setTorqueRampControl.__doc__)
        self.assertIn("(status, enabled, reference resistance, beta, upper limit, lower limit)",
                      D.getMotorThermistorConfiguration.__doc__)
        self.assertIn("degrees per second", D.runMAxxxOffAxisCalibration.__doc__)

    def test_every_argument_is_positional_only(self):
        # Every method and constructor that takes arguments, called once with
        # values of the types its help shows, then with the same values from
        # each argument on given by name: only the first call is taken.
        bus = quarlo.CANInterface()  # never opened: every device call returns at once
        objects = {
            quarlo.Interface: bus,
            quarlo.USBInterface: quarlo.USBInterface(),
            quarlo.Actuator: quarlo.Actuator(1, bus),
            quarlo.Driver: quarlo.Driver(2, bus),
            quarlo.IMU: quarlo.IMU(3, bus),
            quarlo.Palric: quarlo.Palric(4, bus),
        }
        walked = set()
        for qualified, function in registered_functions():
            cls_name, _, name = qualified.rpartition(".")
            cls = getattr(quarlo, cls_name, None)
            for signature, _ in overloads(function):
                arguments = parameters(signature)
                if not arguments:
                    continue
                names = [argument for argument, _ in arguments]
                values = [TEXTS[name] if kind == "str" else VALUES.get(kind, bus)
                          for _, kind in arguments]
                callee = function
                if name == "__init__":
                    callee = cls
                elif cls is not None:  # a method: self is an argument too
                    names.insert(0, "self")
                    values.insert(0, objects[cls])
                walked.add(qualified)
                with self.subTest(qualified, signature=signature):
                    try:
                        with captured_stdout():  # the calibrations print their outcome
                            callee(*values)
                    except RuntimeError:
                        # Only the constructors by interface alone, which hear no heartbeat here.
                        self.assertEqual((name, names), ("__init__", ["interface"]))
                    for first_keyword in range(len(names)):
                        keywords = dict(zip(names[first_keyword:], values[first_keyword:]))
                        with self.assertRaises(TypeError, msg=keywords):
                            callee(*values[:first_keyword], **keywords)
        for qualified in ("Interface.initInterface", "USBInterface.setCANBaudRate",
                          "Actuator.__init__", "Actuator.setVelocityControl",
                          "Driver.setDCBusTripLevels", "Driver.getMAxxxSPIRegister",
                          "Driver.importConfiguration", "IMU.__init__", "Palric.setCANBaudRate"):
            self.assertIn(qualified, walked)


if __name__ == "__main__":
    unittest.main()
