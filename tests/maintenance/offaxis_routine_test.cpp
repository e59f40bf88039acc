// The calibration routine over a simulated sensor on a manual clock: the
// register writes in order with their pauses, the messages, the table that
// cancels the sensor's error, and the ways a pass can go wrong.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "maintenance/offaxis_calibration.h"
#include "maintenance/offaxis_math.h"
#include "support/simulated_angle_sensor.h"

namespace offaxis {
namespace {

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Everything but the numbers after the colons.
std::vector<std::string> headings(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    const size_t colon = line.find(':');
    out.push_back(colon == std::string::npos ? line : line.substr(0, colon + 1));
  }
  return out;
}

double figureAfter(const std::string& line, const std::string& label) {
  return std::stod(line.substr(line.find(label) + label.size()));
}

std::vector<uint8_t> registersWritten(const std::vector<RegisterWrite>& writes) {
  std::vector<uint8_t> regs;
  for (const RegisterWrite& w : writes) regs.push_back(w.reg);
  return regs;
}

std::vector<uint8_t> range(uint8_t first, uint8_t last) {
  std::vector<uint8_t> regs;
  for (int r = first; r <= last; ++r) regs.push_back(static_cast<uint8_t>(r));
  return regs;
}

std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

struct Outcome {
  std::vector<std::string> lines;
  std::vector<RegisterWrite> writes;
  std::vector<int> pauses;
  int readings;
};

struct Options {
  double speed = 360.0;
  bool wrap = false;
  SensorType type = SensorType::kMA600;
  std::vector<SimulatedAngleSensor::Harmonic> error = SimulatedAngleSensor::typicalError();
  std::function<bool(int)> fails;
  double start_seconds = 1000.0;
  // Changes a successful reading; `first_of_pass`: the first reading after a
  // register write.
  std::function<void(int attempt, bool first_of_pass, float* degrees)> corrupt;
  // A write (numbered from 0) that does not go out.
  std::function<bool(int write)> write_fails;
  // One reply that takes `seconds` to come back; the sensor reads the shaft
  // when the request arrives or just before the reply leaves.
  struct LateReply {
    int attempt;
    double seconds;
    bool read_at_request;
  };
  std::optional<LateReply> late;
  // Seconds every reply takes to come back; the sensor reads the shaft when
  // the request arrives.
  double reply_delay = 0.0;
  bool clear = false;  // clearCalibration instead of runCalibration
};

class CalibrationRoutine : public ::testing::Test {
 protected:
  Outcome run(const Options& setup) {
    clock_ = std::make_unique<ManualPacing>(setup.start_seconds);
    ManualPacing* clock = clock_.get();
    sensor_ = std::make_unique<SimulatedAngleSensor>([clock] { return clock->now(); }, setup.speed,
                                                     setup.wrap, setup.error);
    SensorChannel channel = sensor_->channel(setup.fails);
    int attempts = 0;
    int writes = 0;
    bool after_write = false;
    channel.read = [&, good = channel.read](float* degrees) {
      const int attempt = attempts++;
      const bool first_of_pass = std::exchange(after_write, false);
      const bool late = setup.late && setup.late->attempt == attempt;
      if (late && !setup.late->read_at_request) clock->advance(setup.late->seconds);
      const bool read = good(degrees);
      clock->advance(setup.reply_delay);
      if (!read) return false;
      if (late && setup.late->read_at_request) clock->advance(setup.late->seconds);
      if (setup.corrupt) setup.corrupt(attempt, first_of_pass, degrees);
      return true;
    };
    channel.write = [&, good = channel.write](uint8_t reg, uint8_t value) {
      after_write = true;
      if (setup.write_fails && setup.write_fails(writes++)) return false;
      return good(reg, value);
    };
    std::ostringstream out;
    if (setup.clear) {
      clearCalibration(channel, setup.type, clock_->pacing(), out);
    } else {
      runCalibration(channel, setup.type, static_cast<float>(setup.speed), clock_->pacing(), out);
    }
    return {linesOf(out.str()), sensor_->writes(), clock_->pausesMs(), sensor_->readings()};
  }

  std::unique_ptr<ManualPacing> clock_;
  std::unique_ptr<SimulatedAngleSensor> sensor_;
};

const std::vector<uint8_t> kSetup = concat({{2}, range(32, 63), {3}});

TEST_F(CalibrationRoutine, MA600WritesSetupBCTTableAndStoreAndCancelsTheError) {
  for (const bool wrap : {false, true}) {
    SCOPED_TRACE(wrap ? "encoder device, wrapped angles" : "drive, multi-turn angles");
    for (const double speed : {360.0, -400.0}) {
      SCOPED_TRACE(speed);
      Options options;
      options.speed = speed;
      options.wrap = wrap;
      const Outcome r = run(options);
      ASSERT_EQ(registersWritten(r.writes), concat({kSetup, {2}, range(32, 63), {234, 234}}));
      EXPECT_EQ(
          headings(r.lines),
          (std::vector<std::string>{
              "Got sample points", "Current error is:", "Current error after BCT optimisation is:",
              "Current error after BCT optimisation and Harmonic Compensation is:",
              "Saving configuration to MA600 IC.", "Done."}));
      // Options values, then BCT 0 for an error of a few degrees, then the store.
      for (size_t i = 0; i < kSetup.size(); ++i) {
        EXPECT_EQ(r.writes[i].value, i + 1 == kSetup.size() ? 1 : 0) << i;
      }
      EXPECT_EQ(r.writes[34].value, 0);
      EXPECT_EQ(r.writes[67].value, 0);
      EXPECT_EQ(r.writes[68].value, 1);
      EXPECT_EQ(r.readings, 3 * kSamplesPerPass);

      // The table is the negated error at the grid angles, in register units.
      for (int k = 0; k < 32; ++k) {
        const double wanted = -sensor_->errorAt(k * 11.25) / 360.0 * 4096.0;
        EXPECT_NEAR(static_cast<int8_t>(r.writes[35 + k].value), wanted, 4.0) << k;
      }
      const double before = figureAfter(r.lines[2], "is:");
      const double after = figureAfter(r.lines[3], "is:");
      EXPECT_GT(before, 1.5);
      EXPECT_LT(after, before / 4) << r.lines[3];
      EXPECT_GT(figureAfter(r.lines[1], " SD:"), 0.5);
    }
  }
}

TEST_F(CalibrationRoutine, PausesAfterEveryReadingAndRegisterWrite) {
  const Outcome r = run({});
  std::vector<int> expected(34, 100);
  expected.insert(expected.end(), kSamplesPerPass, 5);
  expected.push_back(100);
  expected.insert(expected.end(), kSamplesPerPass, 5);
  expected.insert(expected.end(), 32, 100);
  expected.insert(expected.end(), kSamplesPerPass, 5);
  expected.push_back(1000);
  expected.push_back(100);
  EXPECT_EQ(r.pauses, expected);
  // The writes happen on the clock the pauses move.
  EXPECT_NEAR(r.writes[1].seconds - r.writes[0].seconds, 0.1, 1e-9);
  EXPECT_NEAR(r.writes[68].seconds - r.writes[67].seconds, 1.0, 1e-9);
}

TEST_F(CalibrationRoutine, MA7xxStopsAfterTheBCT) {
  Options setup;
  setup.type = SensorType::kMA7xx;
  const Outcome r = run(setup);
  EXPECT_EQ(registersWritten(r.writes), concat({kSetup, {2}}));
  EXPECT_EQ(headings(r.lines),
            (std::vector<std::string>{"Got sample points", "Current error is:",
                                      "Current error after BCT optimisation is:", "Done."}));
  EXPECT_EQ(r.readings, 2 * kSamplesPerPass);
}

TEST_F(CalibrationRoutine, LargeErrorTakesTheLastBCTRowWithAWarning) {
  Options setup;
  setup.type = SensorType::kMA7xx;
  setup.error = {{1, 50.0, 0.0}};
  const Outcome r = run(setup);
  ASSERT_GE(r.lines.size(), 3u);
  EXPECT_EQ(r.lines[2], "BCT limit Exceeded");
  EXPECT_EQ(r.writes[34].reg, MAXXX_REG_BCT);
  EXPECT_EQ(r.writes[34].value, 207);
}

TEST_F(CalibrationRoutine, PrintsFiguresInTheStreamsDefaultFormat) {
  const Outcome r = run({});
  ASSERT_GE(r.lines.size(), 2u);
  std::ostringstream wanted;
  const double error = figureAfter(r.lines[1], "is:");
  const double sd = figureAfter(r.lines[1], " SD:");
  wanted << "Current error is:" << error << " SD:" << sd;
  EXPECT_EQ(r.lines[1], wanted.str());
}

TEST_F(CalibrationRoutine, ScatteredFailedReadingsAreRetried) {
  // Also fast enough that the shaft turns more than half a revolution during
  // the gap.
  for (const double speed : {360.0, 1000.0}) {
    SCOPED_TRACE(speed);
    Options setup;
    setup.speed = speed;
    // 49 failures in a row, twice, and every seventh reading besides.
    setup.fails = [](int n) {
      return (n >= 100 && n < 149) || (n >= 700 && n < 749) || n % 7 == 3;
    };
    const Outcome r = run(setup);
    EXPECT_EQ(r.lines.back(), "Done.");
    EXPECT_EQ(r.readings, 3 * kSamplesPerPass);
  }
}

TEST_F(CalibrationRoutine, OneLateReplyLeavesTheReadingsAfterItWithinReach) {
  // Late enough that the shaft turns more than half a revolution while the
  // reply is on its way, still inside the reply limit; one pass each.
  struct Case {
    double speed;
    int late_ms;
    int attempt;
  };
  const Case cases[] = {{1000.0, 190, 100}, {3600.0, 60, 600}, {20000.0, 10, 1100}};
  for (const Case& c : cases) {
    for (const bool read_at_request : {true, false}) {
      // The window a late reply opens still holds no wild reading.
      for (const bool wild_next : {false, true}) {
        SCOPED_TRACE(::testing::Message()
                     << c.speed << " deg/s, " << c.late_ms << " ms late, read at the "
                     << (read_at_request ? "request" : "reply")
                     << (wild_next ? ", then wild" : ""));
        Options setup;
        setup.speed = c.speed;
        setup.late = Options::LateReply{c.attempt, c.late_ms / 1000.0, read_at_request};
        if (wild_next) {
          // Out of reach of the readings before it.
          setup.corrupt = [&c](int n, bool, float* degrees) {
            if (n == c.attempt + 1) *degrees += 5000.0f;
          };
        }
        const Outcome r = run(setup);
        EXPECT_EQ(r.lines.back(), "Done.");
        EXPECT_EQ(registersWritten(r.writes), concat({kSetup, {2}, range(32, 63), {234, 234}}));
        // Every healthy reading counted, the wild one did not.
        EXPECT_EQ(r.readings, 3 * kSamplesPerPass + (wild_next ? 1 : 0));
      }
    }
  }
}

TEST_F(CalibrationRoutine, AFastShaftOverASlowBusIsCalibrated) {
  // A constant reply delay cancels out of the error figures. A pass spans
  // |speed| x 500 x (delay + 5 ms): from 278 revolutions in the first row to
  // 5500 in the last.
  struct Case {
    double speed;
    int delay_ms;
  };
  const Case cases[] = {{20000.0, 5}, {10000.0, 16}, {-3600.0, 60}, {20000.0, 195}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.speed << " deg/s, every reply " << c.delay_ms << " ms late");
    Options setup;
    setup.speed = c.speed;
    setup.reply_delay = c.delay_ms / 1000.0;
    setup.start_seconds = 0.0;  // angles a float holds to a fraction of a degree
    const Outcome r = run(setup);
    EXPECT_EQ(r.lines.back(), "Done.");
    ASSERT_EQ(registersWritten(r.writes), concat({kSetup, {2}, range(32, 63), {234, 234}}));
    EXPECT_EQ(r.writes[34].value, 0);
    EXPECT_EQ(r.readings, 3 * kSamplesPerPass);
    // The table cancels much of the error, less so the more revolutions it
    // averages: its angle factor, 3.14 / 180, drifts from a true degree by
    // 0.18 degrees a revolution.
    if (c.delay_ms < 100) {
      EXPECT_LT(figureAfter(r.lines[3], "is:"), figureAfter(r.lines[2], "is:") / 2);
    }
  }
}

TEST_F(CalibrationRoutine, StopsAPassAfter50FailedReadingsInARow) {
  struct Case {
    const char* name;
    int silent_from;
    size_t writes;
    size_t lines_before;
  };
  const Case cases[] = {
      {"pass 1", 200, 34, 0},
      {"pass 2", 600, 35, 2},
      {"pass 3", 1100, 67, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Options setup;
    int attempts = 0;
    setup.fails = [&attempts, &c](int n) {
      ++attempts;
      return n >= c.silent_from;
    };
    const Outcome r = run(setup);
    EXPECT_EQ(attempts, c.silent_from + 50);
    EXPECT_EQ(r.writes.size(), c.writes);
    ASSERT_EQ(r.lines.size(), c.lines_before + 1);
    EXPECT_EQ(r.lines.back(),
              "The sensor gave no valid reading 50 times in a row. Calibration stopped.");
  }
}

TEST_F(CalibrationRoutine, NonFiniteAndWildReadingsAreFailedReadings) {
  struct Case {
    const char* name;
    float value;
  };
  const Case cases[] = {
      {"NaN", std::nanf("")}, {"infinity", INFINITY}, {"far outside the pass", 1e9f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ManualPacing clock;
    SimulatedAngleSensor sensor([&clock] { return clock.now(); }, 360.0, false,
                                SimulatedAngleSensor::typicalError());
    SensorChannel channel = sensor.channel();
    int attempts = 0;
    const auto good = channel.read;
    // Every tenth reading is bad; from 1200 on (in pass 3), all of them.
    channel.read = [&, good](float* degrees) {
      const int n = attempts++;
      if (n % 10 == 9 || n >= 1200) {
        *degrees = c.value;
        return true;
      }
      return good(degrees);
    };
    std::ostringstream out;
    runCalibration(channel, SensorType::kMA600, 360.0f, clock.pacing(), out);
    const auto lines = linesOf(out.str());
    EXPECT_EQ(lines.back(),
              "The sensor gave no valid reading 50 times in a row. Calibration stopped.");
    // Two passes of good readings went through the figures unharmed.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_LT(figureAfter(lines[2], "is:"), 5.0) << lines[2];
  }
}

TEST_F(CalibrationRoutine, WildReadingsNeverReachTheRegisters) {
  struct Case {
    const char* name;
    bool wrap;
    double start_seconds;
    int refused;  // each costs one reading more
    std::function<void(int, bool, float*)> corrupt;
  };
  // From 10 degrees at 360 degrees a second: the drive's first pass reads
  // from 10 to about 1000.
  const double near_zero = 10.0 / 360.0;
  const Case cases[] = {
      {"drive, one reading of 50000 among 10 to 1000", false, near_zero, 1,
       [](int n, bool, float* degrees) {
         if (n == 100) *degrees = 50000.0f;
       }},
      // A common glitch of a real sensor, when the shaft is at about 510 degrees. Only the
      // reach from the last reading refuses it: a reach from 0 at time 0 would cover it.
      {"drive, one reading of 0 mid-pass", false, near_zero, 1,
       [](int n, bool, float* degrees) {
         if (n == 250) *degrees = 0.0f;
       }},
      {"drive, the first reading of every pass at 50000", false, near_zero, 3,
       [](int, bool first, float* degrees) {
         if (first) *degrees = 50000.0f;
       }},
      // Near enough that the reach of the readings after it soon covers it.
      {"drive, the first reading of every pass 250 degrees ahead", false, near_zero, 3,
       [](int, bool first, float* degrees) {
         if (first) *degrees += 250.0f;
       }},
      {"encoder, every tenth reading at 1e9", true, 1000.0, 166,
       [](int n, bool, float* degrees) {
         if (n % 10 == 9) *degrees = 1e9f;
       }},
      {"encoder, the first reading of every pass below its range", true, 1000.0, 3,
       [](int, bool first, float* degrees) {
         if (first) *degrees = -5.0f;
       }},
      // A float rounds an angle a hair short of a revolution up to 360; here
      // the last half degree does, a few times a pass.
      {"encoder, readings just short of a revolution at 360", true, 1000.0, 0,
       [](int, bool, float* degrees) {
         if (*degrees > 359.5f) *degrees = 360.0f;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Options options;
    options.wrap = c.wrap;
    options.start_seconds = c.start_seconds;
    options.corrupt = c.corrupt;
    const Outcome r = run(options);
    // What a healthy sensor gets: BCT 0 for an error of a few degrees, and
    // the table that cancels it.
    ASSERT_EQ(registersWritten(r.writes), concat({kSetup, {2}, range(32, 63), {234, 234}}));
    EXPECT_EQ(r.writes[34].value, 0);
    for (int k = 0; k < 32; ++k) {
      const double wanted = -sensor_->errorAt(k * 11.25) / 360.0 * 4096.0;
      EXPECT_NEAR(static_cast<int8_t>(r.writes[35 + k].value), wanted, 4.0) << k;
    }
    EXPECT_EQ(r.lines.back(), "Done.");
    EXPECT_EQ(r.readings, 3 * kSamplesPerPass + c.refused);
  }
}

TEST_F(CalibrationRoutine, RefusesASpeedNoShaftTurnsAtBeforeAnyWrite) {
  const std::pair<double, const char*> cases[] = {
      {std::nan(""), "nan"}, {INFINITY, "inf"}, {-INFINITY, "-inf"}, {0.0, "0"}};
  for (const auto& [speed, shown] : cases) {
    SCOPED_TRACE(shown);
    Options options;
    options.speed = speed;
    const Outcome r = run(options);
    EXPECT_EQ(r.lines, std::vector<std::string>{std::string("Calibration speed ") + shown +
                                                " deg/s refused: it must be finite and not 0. "
                                                "Nothing written."});
    EXPECT_TRUE(r.writes.empty());
    EXPECT_EQ(r.readings, 0);
  }
}

TEST_F(CalibrationRoutine, AWriteThatDoesNotGoOutStopsTheRoutine) {
  struct Case {
    const char* name;
    bool clear;
    int failing;  // the write that does not go out; the writes after it would
    int reg;
    int readings;
  };
  const Case cases[] = {
      {"run, the first write", false, 0, 2, 0},
      {"run, a harmonic register of the setup", false, 20, 51, 0},
      {"run, the BCT", false, 34, 2, kSamplesPerPass},
      {"run, the compensation table", false, 40, 37, 2 * kSamplesPerPass},
      {"run, the first store write", false, 67, 234, 3 * kSamplesPerPass},
      {"run, the last store write", false, 68, 234, 3 * kSamplesPerPass},
      {"clear, the trimming", true, 1, 3, 0},
      {"clear, a harmonic register", true, 10, 40, 0},
      {"clear, the last store write", true, 35, 234, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Options options;
    options.clear = c.clear;
    options.write_fails = [&c](int n) { return n == c.failing; };
    const Outcome r = run(options);
    EXPECT_EQ(r.writes.size(), static_cast<size_t>(c.failing));
    EXPECT_EQ(r.readings, c.readings);
    // No pause for the write that failed, and nothing after it.
    EXPECT_EQ(r.pauses.size(), static_cast<size_t>(c.failing + c.readings));
    ASSERT_FALSE(r.lines.empty());
    EXPECT_EQ(r.lines.back(), "Sensor register " + std::to_string(c.reg) +
                                  " could not be written. " +
                                  (c.clear ? "Clearing stopped." : "Calibration stopped."));
    EXPECT_EQ(std::count(r.lines.begin(), r.lines.end(), "Done."), 0);
  }
}

TEST_F(CalibrationRoutine, APassTheGridCannotHoldSkipsTheTable) {
  struct Case {
    double speed;
    const char* line;
  };
  const Case cases[] = {
      // 2.5 s of sampling covers 50 degrees.
      {20.0, "The sampled angles do not span one whole revolution. Harmonic compensation skipped."},
      // 5e8 degrees in a pass, where a float's step is 32 degrees or more.
      {2e8,
       "The sampled angles span more than a float angle can place on the grid. Harmonic "
       "compensation skipped."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    Options setup;
    setup.speed = c.speed;
    setup.start_seconds = 0.0;
    const Outcome r = run(setup);
    EXPECT_EQ(registersWritten(r.writes), concat({kSetup, {2}}));
    ASSERT_GE(r.lines.size(), 2u);
    EXPECT_EQ(r.lines[r.lines.size() - 2], c.line);
    EXPECT_EQ(r.lines.back(), "Done.");
    EXPECT_EQ(r.readings, 2 * kSamplesPerPass);
  }
}

TEST(ClearCalibration, ResetsTheRegistersOfEitherType) {
  struct Case {
    SensorType type;
    std::vector<uint8_t> regs;
    std::vector<int> pauses;
  };
  std::vector<int> ma600_pauses(34, 100);
  ma600_pauses.push_back(1000);
  ma600_pauses.push_back(100);
  const Case cases[] = {
      {SensorType::kMA7xx, {2, 3}, {100, 100}},
      {SensorType::kMA600, concat({{2, 3}, range(32, 63), {234, 234}}), ma600_pauses},
  };
  for (const Case& c : cases) {
    ManualPacing clock;
    SimulatedAngleSensor sensor([&clock] { return clock.now(); }, 0.0, false, {});
    for (int r = 0; r < 256; ++r) sensor.write(static_cast<uint8_t>(r), 0x55);
    const size_t before = sensor.writes().size();
    std::ostringstream out;
    clearCalibration(sensor.channel(), c.type, clock.pacing(), out);
    const auto writes = sensor.writes();
    std::vector<RegisterWrite> cleared(writes.begin() + static_cast<long>(before), writes.end());
    EXPECT_EQ(registersWritten(cleared), c.regs);
    for (size_t i = 0; i < cleared.size(); ++i) {
      EXPECT_EQ(cleared[i].value, cleared[i].reg == 234 && i + 1 == cleared.size() ? 1 : 0);
    }
    EXPECT_EQ(clock.pausesMs(), c.pauses);
    EXPECT_EQ(out.str(), "Done.\n");
  }
}

}  // namespace
}  // namespace offaxis
