#pragma once

#include <QString>

// Facts about the machine the program runs on.
class DeviceInfo
{
public:
    virtual ~DeviceInfo() = default;

    // The machine's stable id (the system GUID); empty when the platform cannot give one.
    virtual QString systemId() const = 0;
    // The operating system's name in lower case: "linux", "macos", ...
    virtual QString platformName() const = 0;
};
