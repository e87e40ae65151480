#pragma once

#include <QByteArray>

// The sRGB colour space of IEC 61966-2-1 as an ICC version 2 display profile, described as
// "sRGB IEC61966-2.1" like the profile the Mac tool tags its TIFFs with. It is made here from
// the standard's colorimetry: the primaries and D65 white adapted to the D50 connection space
// with the Bradford transform, and the standard's tone curve sampled at 1024 points.
namespace SrgbProfile {

// The profile's bytes; the same on every call and every host.
QByteArray bytes();

} // namespace SrgbProfile
