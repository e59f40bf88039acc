// Drive configuration export and import against a recording stand-in for the
// drive: the exact text, the queries' order and failure, the groups an import
// applies, and the documents it refuses before touching the drive. Python's
// json module checks the text independently.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "maintenance/configuration_export.h"
#include "maintenance/configuration_import.h"
#include "support/recording_drive.h"
#include "support/typical_drive_settings.h"

namespace drive_config {
namespace {

// Exact expected export: keys sorted, four-space indent, floats shown as the float widened to a
// double (2.2 prints as 2.200000047683716), whole floats with ".0", and integer members without a
// fraction; 37 members in all.
const char* const kTypicalExport = R"({
    "Grelka Vorn": {
        "brake_resistance_value": 2.200000047683716,
        "can_baud_rate": 6,
        "current_controller_bandwidth": 1000.0,
        "current_gain": 1.5,
        "current_integrator_gain": 300.0,
        "fw_commit": "a1b2c3d",
        "fw_version": "1.2.15",
        "gear_ratio": 6.0,
        "hw_version": "3-1.0-2",
        "is_brake_resistor_enabled": true,
        "is_motor_thermistor_enabled": true,
        "motor_calib_current": 7.5,
        "motor_calib_voltage": 2.0,
        "motor_current_limit": 20.0,
        "motor_encoder_resolution_param": 16384,
        "motor_encoder_type": 9,
        "motor_encoder_use_index": false,
        "motor_kv_rating": 100,
        "motor_phase_inductance": 0.0001230000052601099,
        "motor_phase_resistance": 0.10000000149011612,
        "motor_pole_pairs": 7,
        "motor_temperature_lower_limit": 90,
        "motor_temperature_upper_limit": 100,
        "motor_thermistor_beta": 3950,
        "motor_thermistor_r_ref": 10000.0,
        "output_encoder_resolution_parameter": -3,
        "output_encoder_type": 4,
        "output_encoder_use_index": true,
        "overvoltage_level": 52.5,
        "position_gain": 20.0,
        "regen_current_trip_level": -5.0,
        "startup_closed_loop": true,
        "startup_encoder_matching": false,
        "startup_index_search": true,
        "undervoltage_level": 10.0,
        "vel_gain": 0.1599999964237213,
        "vel_integrator_gain": 0.3199999928474426
    }
})";

TEST(ConfigurationExport, WritesEveryMemberSortedWithIndentationFour) {
  RecordingDrive drive;
  drive.settings = typicalSettings();
  EXPECT_EQ(exportConfiguration(drive), kTypicalExport);
  // All 37 members are built from exactly 19 queries to the drive, a count the failure test below
  // relies on.
  EXPECT_EQ(drive.queries, 19);
}

TEST(ConfigurationExport, SpecialValues) {
  RecordingDrive drive;
  drive.settings = typicalSettings();
  // -1 in the enum must come out as 4294967295, the value -1 takes as a 32-bit unsigned, and as an
  // unsigned JSON number.
  drive.settings.can_baud_rate = static_cast<CANBaudRate>(-1);
  drive.settings.gear_ratio = std::numeric_limits<float>::quiet_NaN();
  drive.settings.position_gain = std::numeric_limits<float>::infinity();
  drive.settings.fw_commit = "caf\xC3\xA9";
  const nlohmann::json document = nlohmann::json::parse(exportConfiguration(drive));
  const nlohmann::json& members = document.at(kRootKey);
  EXPECT_EQ(document.size(), 1u);
  ASSERT_EQ(members.size(), 37u);
  EXPECT_EQ(members.begin().key(), "brake_resistance_value");
  EXPECT_EQ((--members.end()).key(), "vel_integrator_gain");
  EXPECT_EQ(members.at("can_baud_rate").get<uint64_t>(), 4294967295u);
  EXPECT_TRUE(members.at("can_baud_rate").is_number_unsigned());
  EXPECT_TRUE(members.at("gear_ratio").is_null());
  EXPECT_TRUE(members.at("position_gain").is_null());
  EXPECT_NE(exportConfiguration(drive).find("\"fw_commit\": \"caf\xC3\xA9\""), std::string::npos);
}

// Each of the 19 queries fails in turn. Any single failure empties the whole export, and failing +
// 1 queries shows nothing further is asked after it.
TEST(ConfigurationExport, AnyUnansweredQueryGivesAnEmptyText) {
  for (int failing = 0; failing < 19; ++failing) {
    RecordingDrive drive;
    drive.settings = typicalSettings();
    drive.fail_query = failing;
    EXPECT_EQ(exportConfiguration(drive), "") << failing;
    EXPECT_EQ(drive.queries, failing + 1) << "no query after the failing one";
  }
}

// Runs /usr/bin/python3 on a script with the file as its argument; its output.
std::string runPython(const std::string& script, const std::string& input) {
  // mkstemp fills in the XXXXXX with a unique suffix and creates the file. The descriptor is
  // closed at once because the text is written through an ofstream by name.
  char path[] = "/tmp/drive_config_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return "mkstemp failed";
  close(fd);
  std::ofstream(path, std::ios::binary) << input;
  // The script sits inside single quotes for the shell, so it may contain none; the script here
  // uses only double quotes.
  const std::string command = "/usr/bin/python3 -c '" + script + "' " + path;
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, got);
    pclose(pipe);
  }
  std::remove(path);
  return output;
}

// json.dumps with indent=4, sort_keys=True and ensure_ascii=False is the reference. Floats such as
// 1e-7f and 123456.789f widened to double, and accented text, must print exactly as Python
// reprints them, so the export's number format has to match Python's shortest round-trip form.
TEST(ConfigurationExport, PythonsJsonWritesTheSameText) {
  RecordingDrive drive;
  drive.settings = typicalSettings();
  drive.settings.fw_commit = "\xC3\xA9t\xC3\xA9";
  drive.settings.undervoltage_level = 1e-7f;
  drive.settings.overvoltage_level = 123456.789f;
  const std::string text = exportConfiguration(drive);
  const std::string script =
      "import json, sys\n"
      "text = open(sys.argv[1], encoding=\"utf-8\").read()\n"
      "out = json.dumps(json.loads(text), indent=4, sort_keys=True, ensure_ascii=False)\n"
      "sys.stdout.buffer.write(out.encode(\"utf-8\"))\n";
  // Python reparses and rewrites the text; equality means the export is both valid JSON and
  // already in that canonical layout.
  EXPECT_EQ(runPython(script, text), text);
}

// What one import left behind: its return value, the setter calls the drive recorded as text,
// everything written to the output stream, and how many pauses asked for exactly kSetterPause.
struct ImportRun {
  int result;
  std::vector<std::string> calls;
  std::string printed;
  int pauses;
};

// drive is taken by value, so each run records into its own copy while still carrying settings
// such as fail_setter from the caller.
ImportRun runImport(const std::string& text, RecordingDrive drive = {}) {
  std::ostringstream out;
  int pauses = 0;
  // The pause callback only counts pauses of exactly kSetterPause; the tests expect one after
  // every setter call, including a failing one.
  const int result = importConfiguration(
      drive, text, [&pauses](std::chrono::milliseconds pause) { pauses += pause == kSetterPause; },
      out);
  return {result, drive.calls, out.str(), pauses};
}

// Wraps the members in the root object under the exact key the import looks for.
std::string document(const std::string& members) { return "{\"Grelka Vorn\": {" + members + "}}"; }

// Groups are applied in a fixed order, not the sorted order of the text. A group is called only
// when all its members are present and non-null, the brake resistor and thermistor only with their
// flag true, and output encoder type 0 calls disableOutputEncoder without reading the other two
// members. Members outside the root object, and members no group reads, are ignored whatever their
// type.
TEST(ConfigurationImport, AppliesTheGroupsPresentInOrder) {
  RecordingDrive source;
  source.settings = typicalSettings();
  const std::string full = exportConfiguration(source);
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"the export of a drive",
       full,
       {"setDCBusTripLevels(10, 52.5)", "enableBrakeResistor(2.2)", "setRegenCurrentTripLevel(-5)",
        "setMotorParameters(7, 100, 20)", "configureMotorEncoder(9, 16384, 0)",
        "configureOutputEncoder(4, -3, 1)", "setGearBoxParameters(6)",
        "setMotorCalibrationParameters(2, 7.5)", "setMotorThermistorParameters(10000, 3950)",
        "setStartupConfigs(1, 0, 1)", "setPositionControllerGain(20)",
        "setVelocityControllerGains(0.16, 0.32)", "setCurrentControllerBandwidth(1000)",
        "setCANBaudRate(6)"}},
      {"only the gear ratio", document("\"gear_ratio\": 3.5"), {"setGearBoxParameters(3.5)"}},
      {"an empty object", document(""), {}},
      {"a null member skips its group",
       document("\"undervoltage_level\": 10, \"overvoltage_level\": null, \"position_gain\": 2"),
       {"setPositionControllerGain(2)"}},
      {"half a group", document("\"vel_gain\": 1"), {}},
      {"output encoder type 0 disables it whatever the rest",
       document("\"output_encoder_type\": 0, \"output_encoder_resolution_parameter\": \"x\", "
                "\"output_encoder_use_index\": [1]"),
       {"disableOutputEncoder()"}},
      {"brake resistor flag false",
       document("\"is_brake_resistor_enabled\": false, \"brake_resistance_value\": \"x\""),
       {}},
      {"thermistor flag false",
       document("\"is_motor_thermistor_enabled\": false, \"motor_thermistor_r_ref\": 1, "
                "\"motor_thermistor_beta\": 2"),
       {}},
      {"members elsewhere are ignored",
       "{\"gear_ratio\": 2, \"Grelka Vorn\": {\"hw_version\": 5, \"other\": true, "
       "\"current_gain\": \"x\", \"position_gain\": 1.25}}",
       {"setPositionControllerGain(1.25)"}},
      {"integers given as whole floats",
       document("\"motor_pole_pairs\": 7.0, \"motor_kv_rating\": 65535, "
                "\"motor_current_limit\": 1"),
       {"setMotorParameters(7, 65535, 1)"}},
      {"the first bit rate of the table", document("\"can_baud_rate\": 0"), {"setCANBaudRate(0)"}},
      {"the last bit rate of the table, as a whole float",
       document("\"can_baud_rate\": 8.0"),
       {"setCANBaudRate(8)"}},
  };
  for (const Case& c : cases) {
    const ImportRun run = runImport(c.text);
    EXPECT_EQ(run.calls, c.calls) << c.name;
    EXPECT_EQ(run.result, 1) << c.name;
    // Result 1 even for an empty object, with exactly one kSetterPause per setter call.
    EXPECT_EQ(run.pauses, static_cast<int>(c.calls.size())) << c.name;
  }
}

TEST(ConfigurationImport, ExportOfOneDriveGivesASecondTheSameConfiguration) {
  RecordingDrive source;
  source.settings = typicalSettings();
  RecordingDrive target;
  // The target starts from onlyExportedMembersOf(source.settings), and after importing the
  // source's export its own export must be byte-identical.
  target.settings = onlyExportedMembersOf(source.settings);
  std::ostringstream out;
  ASSERT_EQ(importConfiguration(
                target, exportConfiguration(source), [](std::chrono::milliseconds) {}, out),
            1);
  EXPECT_EQ(exportConfiguration(target), exportConfiguration(source));
}

// The whole parsed document is printed, not just the root object: keys sorted, four-space indent,
// UTF-8 raw, then a newline.
TEST(ConfigurationImport, PrintsTheParsedDocument) {
  const ImportRun run = runImport("{\"b\":[1,2],\"a\":\"\xC3\xA9\",\"Grelka Vorn\":{}}");
  EXPECT_EQ(run.printed,
            "{\n    \"Grelka Vorn\": {},\n    \"a\": \"\xC3\xA9\",\n    \"b\": [\n        1,\n"
            "        2\n    ]\n}\n");
}

// Refused as text that is not JSON: the import's message, nothing printed, no setter called.
void expectRefusedAsInvalidJson(const std::string& text) {
  // Only the first 80 characters label a failure, since some texts run to hundreds of thousands.
  SCOPED_TRACE(text.substr(0, 80));
  RecordingDrive drive;
  std::ostringstream out;
  try {
    importConfiguration(
        drive, text, [](std::chrono::milliseconds) {}, out);
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& error) {
    // Only std::runtime_error with this exact message passes; any other exception type escapes and
    // fails the test.
    EXPECT_STREQ(error.what(), "Failed to parse configuration file: invalid JSON format");
  }
  // Refusal happens before printing, so the stream stays empty and the drive records no call.
  EXPECT_EQ(out.str(), "");
  EXPECT_TRUE(drive.calls.empty());
}

// Refused in turn: empty text, an unclosed object, a trailing comma, a comment, a truncated
// literal, single-quoted keys, and a number too large for a double.
TEST(ConfigurationImport, TextThatIsNotJsonThrowsAndPrintsNothing) {
  for (const char* text : {"", "{", "{\"Grelka Vorn\": {},}", "// c\n{}", "nul", "{'a': 1}",
                           "{\"Grelka Vorn\": {\"gear_ratio\": 1e999}}"}) {
    expectRefusedAsInvalidJson(text);
  }
}

// The library's reader takes a NUL byte for the end of the text: what follows
// one would go unread, and the document before it would be applied.
TEST(ConfigurationImport, ANulByteAfterADocumentIsRefusedAsInvalidJson) {
  // Whatever follows the NUL (nothing, garbage, a second valid document, or deep nesting), the
  // whole text is refused rather than the prefix being applied.
  const std::string applied = document("\"gear_ratio\": 2");
  for (const std::string& tail :
       {std::string(), std::string("garbage"), applied, std::string(40, '[')}) {
    expectRefusedAsInvalidJson(applied + '\0' + tail);
  }
}

std::string repeated(const std::string& part, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += part;
  return text;
}

// "[[[...]]]" nested `depth` deep.
std::string nestedArrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// {"a": {"a": ... {}}} nested `depth` deep.
std::string objectsNested(int depth) {
  // depth - 1 wrappers of {"a": around an innermost {}: objectsNested(1) is {} and
  // objectsNested(3) is {"a": {"a": {}}}.
  std::string text;
  for (int level = 1; level < depth; ++level) text += "{\"a\": ";
  return text + "{}" + std::string(depth - 1, '}');
}

// The drive's document is two deep; anything far deeper is refused before it
// is printed, which would take memory quadratic in the depth and a stack
// frame per level.
TEST(ConfigurationImport, DocumentsNestedTooDeepAreRefusedAsInvalidJson) {
  // kMaxNesting levels is the most accepted. The third text reaches kMaxNesting + 1 because the
  // root and the configuration object add two levels to kMaxNesting - 1 arrays. In the sibling
  // cases the outer array adds one level to a kMaxNesting-deep item.
  const std::string too_deep[] = {
      "{\"x\": " + nestedArrays(100000) + ", \"Grelka Vorn\": {}}",
      "{\"x\": " + nestedArrays(100000),
      "{\"Grelka Vorn\": {\"gear_ratio\": 2, \"x\": " + nestedArrays(kMaxNesting - 1) + "}}",
      objectsNested(kMaxNesting + 1),
      // Closed siblings before it give the deep one no room.
      "[" + repeated("[], {}, ", 100) + nestedArrays(kMaxNesting) + "]",
      "[" + repeated("{}, [], ", 100) + objectsNested(kMaxNesting) + "]",
  };
  for (const std::string& text : too_deep) expectRefusedAsInvalidJson(text);
  // At the bound, and with brackets and escaped quotes inside strings, the
  // document is read as before.
  const std::string brackets =
      R"("[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[\"{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{")";
  // 2 + (kMaxNesting - 2) puts this document exactly at the bound. The fw_commit string holds
  // brackets, braces and an escaped quote that a depth count ignoring strings would miscount.
  const ImportRun deepest =
      runImport("{\"Grelka Vorn\": {\"gear_ratio\": 2, \"x\": " + nestedArrays(kMaxNesting - 2) +
                ", \"fw_commit\": " + brackets + "}}");
  EXPECT_EQ(deepest.result, 1);
  EXPECT_EQ(deepest.calls, std::vector<std::string>{"setGearBoxParameters(2)"});
  EXPECT_NE(deepest.printed.find(R"("fw_commit": )" + brackets), std::string::npos);
}

// The depth bound changes nothing below it: the document read is the one the
// library's own parse gives, number types and key order included.
TEST(ConfigurationImport, DocumentsWithinTheBoundReadAsTheLibraryReadsThem) {
  // Each text must parse to what nlohmann::json::parse gives, compared through dump(). That covers
  // a bare scalar, the largest unsigned and smallest signed 64-bit integers, 3.0 kept as a float,
  // a duplicate key resolved as the library resolves it, and many siblings each nested kMaxNesting
  // deep inside the outer array.
  const std::string texts[] = {
      kTypicalExport,
      "42",
      " \"\\u00e9[{\" ",
      "null",
      "[]",
      R"({"b": [1, -2, 3.0, 1e308, 18446744073709551615, -9223372036854775808],)"
      R"( "a": {"a": 1, "a": [true]}})",
      nestedArrays(kMaxNesting),
      objectsNested(kMaxNesting),
      // Wide at the bound: each closed container gives its depth back.
      "[" +
          repeated(nestedArrays(kMaxNesting - 1) + ", " + objectsNested(kMaxNesting - 1) + ", ",
                   100) +
          "0]",
      "{\"pad\": [" + repeated("{}, [], ", 10000) + "{}], \"Grelka Vorn\": {\"gear_ratio\": 2}}",
  };
  for (const std::string& text : texts) {
    EXPECT_EQ(parseDocument(text).dump(), nlohmann::json::parse(text).dump()) << text.substr(0, 80);
  }
}

// Import returns 0 and calls nothing unless the root is an object holding an object under the
// exact, case-sensitive key; the message is printed after the document.
TEST(ConfigurationImport, NoConfigurationObjectAppliesNothingAndFails) {
  for (const char* text : {"{}", "[]", "42", "{\"Grelka Vorn\": [1]}", "{\"Grelka Vorn\": null}",
                           "{\"grelka vorn\": {\"gear_ratio\": 1}}"}) {
    const ImportRun run = runImport(text);
    EXPECT_EQ(run.result, 0) << text;
    EXPECT_TRUE(run.calls.empty()) << text;
    EXPECT_NE(
        run.printed.find("The configuration has no \"Grelka Vorn\" object. Nothing applied.\n"),
        std::string::npos)
        << run.printed;
  }
}

// A late group's bad member, after good early groups: nothing may reach the drive.
std::string withLateMember(const std::string& member) {
  // The DC bus levels and gear ratio form complete groups that come earlier in the order, so an
  // empty call list shows every value is checked before the first setter.
  return document("\"undervoltage_level\": 10, \"overvoltage_level\": 50, \"gear_ratio\": 2, " +
                  member);
}

// Wrong JSON types surface as nlohmann::json::type_error thrown out of importConfiguration, not as
// a result of 0.
TEST(ConfigurationImport, WrongJsonTypeThrowsBeforeAnySetter) {
  const char* const members[] = {
      "\"can_baud_rate\": \"fast\"",
      "\"startup_index_search\": 1, \"startup_encoder_matching\": true, "
      "\"startup_closed_loop\": true",
      "\"vel_gain\": \"1\", \"vel_integrator_gain\": 1",
      "\"is_brake_resistor_enabled\": true, \"brake_resistance_value\": [2]",
      "\"output_encoder_type\": 4, \"output_encoder_resolution_parameter\": {}, "
      "\"output_encoder_use_index\": true",
      // A boolean is no number, whatever type the number is read as.
      "\"can_baud_rate\": true",
      "\"motor_pole_pairs\": true, \"motor_kv_rating\": 1, \"motor_current_limit\": 1",
      "\"motor_pole_pairs\": 7, \"motor_kv_rating\": 1, \"motor_current_limit\": false",
      "\"gear_ratio\": true",
      "\"motor_encoder_type\": 9, \"motor_encoder_resolution_param\": false, "
      "\"motor_encoder_use_index\": true",
      "\"is_motor_thermistor_enabled\": true, \"motor_thermistor_r_ref\": 1, "
      "\"motor_thermistor_beta\": true",
  };
  for (const char* member : members) {
    RecordingDrive drive;
    std::ostringstream out;
    try {
      importConfiguration(
          drive, withLateMember(member), [](std::chrono::milliseconds) {}, out);
      ADD_FAILURE() << "no exception for " << member;
    } catch (const nlohmann::json::type_error& error) {
      // "type must be" is the library's wording for a value read as the wrong JSON type.
      EXPECT_NE(std::string(error.what()).find("type must be"), std::string::npos) << error.what();
    }
    EXPECT_TRUE(drive.calls.empty()) << member;
  }
}

// Out-of-range numbers are reported rather than thrown: result 0, nothing called, and a message
// naming the member. can_baud_rate is checked against both a 32-bit integer and the nine-entry
// table 0..8. Pole pairs must be whole within 0..255, kv rating within 65535, encoder resolution a
// 32-bit signed integer, and bandwidth within float range, about ±3.4e38; a beta of 1e5 is too
// large.
TEST(ConfigurationImport, NumberOutsideItsTypeFailsBeforeAnySetter) {
  const char* const members[] = {
      "\"can_baud_rate\": 4294967295",
      "\"can_baud_rate\": -2147483649",
      "\"motor_pole_pairs\": 256, \"motor_kv_rating\": 1, \"motor_current_limit\": 1",
      "\"motor_pole_pairs\": -1, \"motor_kv_rating\": 1, \"motor_current_limit\": 1",
      "\"motor_pole_pairs\": 7.5, \"motor_kv_rating\": 1, \"motor_current_limit\": 1",
      "\"motor_pole_pairs\": 7, \"motor_kv_rating\": 65536, \"motor_current_limit\": 1",
      "\"motor_encoder_type\": 9, \"motor_encoder_resolution_param\": 2147483648, "
      "\"motor_encoder_use_index\": true",
      "\"motor_encoder_type\": 9, \"motor_encoder_resolution_param\": 1e300, "
      "\"motor_encoder_use_index\": true",
      "\"is_motor_thermistor_enabled\": true, \"motor_thermistor_r_ref\": 1, "
      "\"motor_thermistor_beta\": 1e5",
      "\"current_controller_bandwidth\": 1e39",
      "\"current_controller_bandwidth\": -3.5e38",
      // The drive takes only the nine rates of its table.
      "\"can_baud_rate\": 9",
      "\"can_baud_rate\": -1",
  };
  for (const char* member : members) {
    const ImportRun run = runImport(withLateMember(member));
    EXPECT_EQ(run.result, 0) << member;
    EXPECT_TRUE(run.calls.empty()) << member;
    EXPECT_NE(run.printed.find("Configuration value out of range: \""), std::string::npos)
        << run.printed;
  }
  // The largest values each type holds are taken.
  const ImportRun edge = runImport(withLateMember(
      "\"motor_encoder_type\": 255, \"motor_encoder_resolution_param\": -2147483648, "
      "\"motor_encoder_use_index\": false, \"current_controller_bandwidth\": 3.4e38"));
  // Four calls follow: DC bus levels, motor encoder, gear ratio and current bandwidth, each at its
  // type's limit.
  EXPECT_EQ(edge.result, 1);
  EXPECT_EQ(edge.calls.size(), 4u);
}

// The drive fails the named setter: the import stops there with result 0, so position_gain's
// setter, later in the order, is never called.
TEST(ConfigurationImport, AFailingSetterStopsTheImport) {
  RecordingDrive drive;
  drive.fail_setter = "setGearBoxParameters";
  const ImportRun run = runImport(withLateMember("\"position_gain\": 1"), drive);
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(run.calls,
            (std::vector<std::string>{"setDCBusTripLevels(10, 50)", "setGearBoxParameters(2)"}));
  EXPECT_EQ(run.pauses, 2) << "the pause follows the failing setter too";
}

}  // namespace
}  // namespace drive_config
