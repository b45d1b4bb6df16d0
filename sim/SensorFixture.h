// Sensor fixtures: the register contents of the simulated sensor types.
//
// A fixture is a profile (identity texts, channels and their values) that
// the fixture groups in fixtures/ turn into registers, one group per
// register map of the sensor. A new register map is a new group file and
// one more entry in the group table of fixtures/SensorProfiles.cpp.
#pragma once

#include "sim/RegisterStore.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// Channels 0 to 4: the unit register of channel 5 (2410) holds the
// temperature unit of the status pages.
struct PrimaryChannel {
    int index;
    const char* name;         // name code, 16 characters at most
    std::uint32_t unitChoices; // one bit per selectable unit
    std::uint32_t unit;        // the selected unit (one bit)
    float value;
    std::uint32_t status;
    float min;
    float max;
};

// Channels 6 to 31.
struct SecondaryChannel {
    int index;
    const char* name;
    std::uint32_t unit;
    float value;
    float stdDev;
    float min;
    float max;
    bool hexWords = false; // value, deviation and limits are 32-bit words
};

// A measurement parameter n (1 to 32) of the parameter area (registers
// 3072 + 32n on). Value and limits are the raw words: IEEE singles for
// parameters 1 to 8, plain 32-bit words for the others.
struct MeasurementParameter {
    int number;
    const char* name;
    std::uint32_t allowedUnits;
    std::uint32_t unit;
    std::uint32_t value;
    std::uint32_t min;
    std::uint32_t max;
};

// Dates of a sensor's life, as its information texts give them
// ("YYYY-MM-DD").
struct SensorDates {
    const char* firmware;   // the firmware it runs was built
    const char* production; // the sensor was made (and calibrated at the works)
    const char* service;    // its last service
};

struct SensorProfile {
    const char* name;           // fixture name for --sensor, such as "YVK-M"
    const char* description;
    // The 16-character identification text: type code (characters 1-3),
    // generation letter (character 5), identification number (last two).
    const char* identification;
    const char* serialNumber;   // sensor information entry 0
    const char* sensorName;     // sensor information entry 1
    const char* partNumber;     // sensor information entry 10
    const char* measuringPoint; // user-space entry 8
    std::uint32_t interfaceWord;
    std::uint32_t calibrationPoints;
    std::vector<PrimaryChannel> primary;
    std::vector<SecondaryChannel> secondary;
    std::vector<MeasurementParameter> parameters;
    SensorDates dates;

    char Generation() const { return identification[4]; }
    std::string TypeCode() const { return std::string(identification, 3); }
    // The channel that measures the temperature (every sensor has one).
    const PrimaryChannel& Temperature() const
    {
        for (const auto& c : primary)
            if (c.unitChoices & (1u << 4)) // °C
                return c;
        return primary.back();
    }
};

const std::vector<SensorProfile>& SensorProfiles();
// By name, ignoring case; null when there is none.
const SensorProfile* FindSensorProfile(const std::string& name);
// Runs every fixture group over the store.
void FillSensorRegisters(const SensorProfile& profile, RegisterStore& store);

} // namespace sim
