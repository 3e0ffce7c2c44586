#pragma once
namespace hb {
inline constexpr int kVersionMajor = 1;
inline constexpr int kVersionMinor = 5;
inline constexpr int kVersionRelease = 4;
inline constexpr int kVersionBuild = 22;
inline constexpr const char* kMainCaption =
    "Hangarbook - Aircraft Manager for Microsoft Flightsimulator X";
}  // namespace hb
