#pragma once

#include <string>

// Names of new recordings and pictures.
class CaptureNaming {
public:
    // The operator's identifier made safe for a file name: it can never name
    // a folder or leave the recordings folder (no '/', '\', "..", leading dot,
    // control or shell-special characters).
    static std::string SafeIdentifier(const std::string& raw);
    // quick + "_" + live when both are given, else whichever is; each part
    // made safe. A part that is not on show is passed empty.
    static std::string ComposeIdentifier(const std::string& quick, const std::string& live);
    // folder/bare_0001.ext for picture index 1 of a burst named folder/bare.ext.
    static std::string BurstPictureName(const std::string& name, int index);
    // The folder (with its trailing '/') and the file prefix (bare name + "_")
    // of the pictures a device burst writes for name.
    static void DeviceBurstTarget(const std::string& name, std::string& folder, std::string& prefix);
};
