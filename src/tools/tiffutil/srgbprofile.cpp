#include "srgbprofile.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace SrgbProfile {
namespace {

using Vector = std::array<double, 3>;
using Matrix = std::array<Vector, 3>; // rows

// IEC 61966-2-1: chromaticities of the primaries and of the D65 white.
constexpr double kPrimaries[3][2] = {{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}};
constexpr double kWhite[2] = {0.3127, 0.3290};
// ICC.1: the connection space's illuminant, D50.
constexpr Vector kD50 = {0.9642, 1.0, 0.8249};
// The Bradford cone response matrix.
constexpr Matrix kBradford = {
    {{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}}};

constexpr int kCurvePoints = 1024;
constexpr char kDescription[] = "sRGB IEC61966-2.1";
constexpr char kCopyright[] = "Public domain";

Vector xyz(double x, double y) {
  return {x / y, 1.0, (1.0 - x - y) / y};
}

Vector times(const Matrix &m, const Vector &v) {
  Vector out{};
  for (int r = 0; r < 3; ++r)
    out[r] = m[r][0] * v[0] + m[r][1] * v[1] + m[r][2] * v[2];
  return out;
}

Matrix times(const Matrix &a, const Matrix &b) {
  Matrix out{};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      out[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c];
  return out;
}

Matrix inverse(const Matrix &m) {
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  Matrix out{};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      // The cofactor of (c, r), for the transposed adjugate.
      const int r0 = (c + 1) % 3, r1 = (c + 2) % 3, c0 = (r + 1) % 3, c1 = (r + 2) % 3;
      out[r][c] = (m[r0][c0] * m[r1][c1] - m[r0][c1] * m[r1][c0]) / det;
    }
  return out;
}

// The colorants' XYZ under D50, one column per primary: the primaries scaled so that they
// add up to the D65 white, then adapted from D65 to D50.
Matrix colorants() {
  Matrix primaries{};
  for (int c = 0; c < 3; ++c) {
    const Vector p = xyz(kPrimaries[c][0], kPrimaries[c][1]);
    for (int r = 0; r < 3; ++r)
      primaries[r][c] = p[r];
  }
  const Vector scale = times(inverse(primaries), xyz(kWhite[0], kWhite[1]));
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      primaries[r][c] *= scale[c];
  const Vector from = times(kBradford, xyz(kWhite[0], kWhite[1])), to = times(kBradford, kD50);
  const Matrix gain = {{{to[0] / from[0], 0, 0}, {0, to[1] / from[1], 0}, {0, 0, to[2] / from[2]}}};
  return times(times(inverse(kBradford), times(gain, kBradford)), primaries);
}

// The standard's tone curve, from an encoded value to a linear one.
double linear(double encoded) {
  return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
}

class Writer {
public:
  void u8(std::uint8_t v) { mBytes.push_back(v); }
  void u16(std::uint16_t v) {
    u8(std::uint8_t(v >> 8));
    u8(std::uint8_t(v));
  }
  void u32(std::uint32_t v) {
    u16(std::uint16_t(v >> 16));
    u16(std::uint16_t(v));
  }
  void text(const char *s) {
    mBytes.insert(mBytes.end(), s, s + std::char_traits<char>::length(s));
  }
  void zeros(std::size_t n) { mBytes.insert(mBytes.end(), n, 0); }
  void s15Fixed16(double v) { u32(std::uint32_t(std::int32_t(std::lround(v * 65536.0)))); }
  void xyzNumber(const Vector &v) {
    for (double c : v)
      s15Fixed16(c);
  }
  std::vector<std::uint8_t> &bytes() { return mBytes; }

private:
  std::vector<std::uint8_t> mBytes;
};

// ICC.1 10.27 textDescriptionType: the ASCII text, no Unicode or ScriptCode text.
std::vector<std::uint8_t> descriptionTag(const char *ascii) {
  Writer w;
  w.text("desc");
  w.u32(0);
  w.u32(std::uint32_t(std::char_traits<char>::length(ascii) + 1));
  w.text(ascii);
  w.u8(0);
  w.u32(0); // Unicode language
  w.u32(0); // Unicode count
  w.u16(0); // ScriptCode code
  w.u8(0);  // ScriptCode count
  w.zeros(67);
  return w.bytes();
}

// ICC.1 10.25 textType.
std::vector<std::uint8_t> textTag(const char *ascii) {
  Writer w;
  w.text("text");
  w.u32(0);
  w.text(ascii);
  w.u8(0);
  return w.bytes();
}

// ICC.1 10.27 XYZType with one value.
std::vector<std::uint8_t> xyzTag(const Vector &v) {
  Writer w;
  w.text("XYZ ");
  w.u32(0);
  w.xyzNumber(v);
  return w.bytes();
}

// ICC.1 10.5 curveType, sampled at evenly spaced encoded values.
std::vector<std::uint8_t> curveTag() {
  Writer w;
  w.text("curv");
  w.u32(0);
  w.u32(kCurvePoints);
  for (int i = 0; i < kCurvePoints; ++i)
    w.u16(std::uint16_t(std::lround(linear(double(i) / (kCurvePoints - 1)) * 65535.0)));
  return w.bytes();
}

} // namespace

QByteArray bytes() {
  const Matrix c = colorants();
  const std::vector<std::uint8_t> curve = curveTag();
  struct Tag {
    const char *signature;
    std::vector<std::uint8_t> data;
    int sharesWith = -1; // the index of the tag whose data this one points to
  };
  const std::vector<Tag> tags = {
      {"desc", descriptionTag(kDescription)},
      {"cprt", textTag(kCopyright)},
      // A version 2 display profile gives the display's own white: D65, not adapted.
      {"wtpt", xyzTag(xyz(kWhite[0], kWhite[1]))},
      {"rXYZ", xyzTag({c[0][0], c[1][0], c[2][0]})},
      {"gXYZ", xyzTag({c[0][1], c[1][1], c[2][1]})},
      {"bXYZ", xyzTag({c[0][2], c[1][2], c[2][2]})},
      {"rTRC", curve},
      {"gTRC", {}, 6},
      {"bTRC", {}, 6},
  };

  // ICC.1 7.2 header, then the tag table; each tag's data starts on a 4-byte boundary.
  constexpr std::uint32_t kHeaderSize = 128;
  const std::uint32_t tableSize = 4 + 12 * std::uint32_t(tags.size());
  std::vector<std::uint32_t> offsets(tags.size());
  std::uint32_t end = kHeaderSize + tableSize;
  for (std::size_t k = 0; k < tags.size(); ++k) {
    if (tags[k].sharesWith >= 0) {
      offsets[k] = offsets[std::size_t(tags[k].sharesWith)];
      continue;
    }
    offsets[k] = end;
    end += (std::uint32_t(tags[k].data.size()) + 3) / 4 * 4;
  }

  Writer w;
  w.u32(end);
  w.u32(0);          // preferred CMM: none
  w.u32(0x02100000); // version 2.1
  w.text("mntrRGB XYZ ");
  // A fixed creation date, so the profile's bytes never change: 2016-01-01 00:00:00.
  for (const std::uint16_t field : {2016, 1, 1, 0, 0, 0})
    w.u16(field);
  w.text("acsp");
  w.zeros(4 + 4 + 4 + 4 + 8); // platform, flags, manufacturer, model, attributes
  w.u32(0);                   // perceptual rendering intent
  w.xyzNumber(kD50);
  w.zeros(4 + 16 + 28); // creator, profile id (version 4 only), reserved
  w.u32(std::uint32_t(tags.size()));
  for (std::size_t k = 0; k < tags.size(); ++k) {
    const Tag &data = tags[k].sharesWith >= 0 ? tags[std::size_t(tags[k].sharesWith)] : tags[k];
    w.text(tags[k].signature);
    w.u32(offsets[k]);
    w.u32(std::uint32_t(data.data.size()));
  }
  for (const Tag &tag : tags) {
    if (tag.sharesWith >= 0)
      continue;
    w.bytes().insert(w.bytes().end(), tag.data.begin(), tag.data.end());
    w.zeros((4 - tag.data.size() % 4) % 4);
  }
  return QByteArray(reinterpret_cast<const char *>(w.bytes().data()), qsizetype(w.bytes().size()));
}

} // namespace SrgbProfile
