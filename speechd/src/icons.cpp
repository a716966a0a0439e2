// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "icons.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include <sndfile.h>

namespace orvanta::sd {
namespace {

// An icon is a short sound: a longer file is not played past this.
constexpr sf_count_t kMaxIconSeconds = 30;

// stat follows symbolic links, so a link to a regular file passes, while a folder or a device does
// not.
bool regular_file(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

// Any ".." is refused, even inside a name such as "a..b". A NUL is refused because c_str() would
// end the path there and a different file would be opened than the one named.
bool icon_name_allowed(std::string_view name) {
  return !name.empty() && name.find('/') == std::string_view::npos && name.find("..") == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

std::string icon_file(const std::string &folder, std::string_view name) {
  if (!icon_name_allowed(name) || folder.empty()) return {};
  std::string base = folder.back() == '/' ? folder : folder + "/";
  // The exact name wins: "ding" is looked up as ding first and as ding.wav second.
  for (std::string candidate : {base + std::string(name), base + std::string(name) + ".wav"})
    if (regular_file(candidate)) return candidate;
  return {};
}

// Each output sample lies at i * from_rate / to_rate in the input and is mixed from its two
// neighbours. Going from 8000 to 16000, 4 samples become 8 and output 1 is halfway between inputs
// 0 and 1.
std::vector<int16_t> resample(std::span<const int16_t> in, int from_rate, int to_rate) {
  if (from_rate == to_rate || in.empty() || from_rate <= 0 || to_rate <= 0) return {in.begin(), in.end()};
  auto n = static_cast<size_t>(static_cast<double>(in.size()) * to_rate / from_rate);
  std::vector<int16_t> out(n);
  double step = static_cast<double>(from_rate) / to_rate;
  for (size_t i = 0; i < n; ++i) {
    double x = static_cast<double>(i) * step;
    auto a = static_cast<size_t>(x);
    double w = x - static_cast<double>(a);
    // The last input sample has no right neighbour, so it is held.
    int16_t next = a + 1 < in.size() ? in[a + 1] : in[a];
    out[i] = static_cast<int16_t>(std::lround(in[a] * (1.0 - w) + next * w));
  }
  return out;
}

bool read_icon(const std::string &path, int rate, std::vector<int16_t> *samples, std::string *error) {
  SF_INFO info{};
  std::unique_ptr<SNDFILE, decltype(&sf_close)> f(sf_open(path.c_str(), SFM_READ, &info), &sf_close);
  if (!f) {
    *error = path + ": " + sf_strerror(nullptr);
    return false;
  }
  if (info.channels <= 0 || info.samplerate <= 0) {
    *error = path + ": brak dźwięku";
    return false;
  }
  // Capped before the buffer is allocated, so a long file costs no more memory than 30 seconds of
  // it.
  sf_count_t frames = std::min<sf_count_t>(info.frames, kMaxIconSeconds * info.samplerate);
  std::vector<int16_t> interleaved(static_cast<size_t>(frames) * static_cast<size_t>(info.channels));
  sf_count_t got = sf_readf_short(f.get(), interleaved.data(), frames);
  // Sized by what was really read, which can be less than the header promised.
  std::vector<int16_t> mono(static_cast<size_t>(std::max<sf_count_t>(got, 0)));
  for (size_t i = 0; i < mono.size(); ++i) {
    long sum = 0;
    for (int c = 0; c < info.channels; ++c) sum += interleaved[i * static_cast<size_t>(info.channels) + static_cast<size_t>(c)];
    // Dividing the sum keeps the mean within 16 bits: 100 and -51 give 49 / 2 = 24, rounded toward
    // zero.
    mono[i] = static_cast<int16_t>(sum / info.channels);
  }
  *samples = resample(mono, info.samplerate, rate);
  return true;
}

}  // namespace orvanta::sd
