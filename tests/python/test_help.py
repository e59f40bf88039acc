"""What help() shows a Python user: every method, constructor and module
function names its arguments and says in one line what it does, every query
names the elements of its tuple, and the argument names work as keywords."""
import re
import unittest

import libquarlo_transport_python as quarlo

S = quarlo.ret_status_t
CLASSES = (quarlo.Interface, quarlo.CANInterface, quarlo.USBInterface, quarlo.Actuator,
           quarlo.Driver, quarlo.IMU, quarlo.Palric)
# What a query's Python arguments take, by the type its signature shows.
PLACEHOLDERS = {"bool": False, "int": 0, "float": 0.0}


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
    """[(name, type)] of the Python arguments after self."""
    inside = re.match(r"\w+\((.*)\) -> ", signature).group(1)
    pairs = [p.split(": ") for p in inside.split(", ") if p]
    return [(name, kind) for name, kind in pairs if name != "self"]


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
                    arguments = [PLACEHOLDERS[kind] for _, kind in parameters(signature)]
                    returned = getattr(device, name)(*arguments)
                    self.assertEqual(len(tuple_names(text)), len(returned), text)
        self.assertEqual(queries, 148)

    def test_names_that_tell_what_a_value_is(self):
        D = quarlo.Driver
        expected = [
            (D.setTorqueRampControl, ["torque", "ramp", "a3"]),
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
        self.assertIn("steps of 0.001", D.setTorqueRampControl.__doc__)
        self.assertIn("(status, enabled, reference resistance, beta, upper limit, lower limit)",
                      D.getMotorThermistorConfiguration.__doc__)
        self.assertIn("degrees per second", D.runMAxxxOffAxisCalibration.__doc__)

    def test_keyword_calls_take_the_names_in_help(self):
        bus = quarlo.CANInterface()
        driver = quarlo.Driver(node_id=2, interface=bus)
        palric = quarlo.Palric(interface=bus, node_id=4)
        down = S.RETURN_INTERFACE_NOT_UP
        self.assertEqual(driver.setTorqueRampControl(a3=-3.7, torque=1.0, ramp=0.5), down)
        self.assertEqual(driver.setTorqueRampControl(1.0, 0.5, -3.7), down)
        self.assertEqual(driver.getMAxxxSPIRegister(register=5, outputEncoder=True),
                         driver.getMAxxxSPIRegister(True, 5))
        self.assertEqual(palric.getMAxxxSPIRegister(register=5), (down, 0, False))
        self.assertEqual(bus.initInterface(name="can0"), 0)
        refused = [
            lambda: driver.setTorqueRampControl(1.0, 0.5, torque=1.0),
            lambda: driver.setVelocityControl(v=1.0),
            # The register is a uint8: the keyword reaches that parameter and no other.
            lambda: driver.getMAxxxSPIRegister(register=256, outputEncoder=True),
            lambda: quarlo.Actuator(node=1, interface=bus),
        ]
        for index, call in enumerate(refused):
            with self.subTest(index):
                with self.assertRaises(TypeError):
                    call()


if __name__ == "__main__":
    unittest.main()
