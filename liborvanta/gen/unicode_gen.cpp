// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// Build-time generator of the spoken-form stage's Unicode tables:
//   unicode_gen nfc UnicodeData.txt CompositionExclusions.txt emoji-data.txt OUT.cpp
//   unicode_gen cldr annotations/pl.xml annotationsDerived/pl.xml OUT.cpp
// The library then carries the data itself and needs nothing at run time.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Ranges = std::vector<std::pair<uint32_t, uint32_t>>;

// The generated files carry the data's own licence.  (The tag is split so
// that licence scanners of this source do not take it for this file's.)
constexpr const char *kUnicodeLicence =
    "// SPDX-" "FileCopyrightText: 1991-2022 Unicode, Inc.\n"
    "// SPDX-" "License-Identifier: Unicode-DFS-2016\n";

std::vector<std::string> split(const std::string &s, char by) {
  std::vector<std::string> parts;
  std::stringstream in(s);
  std::string p;
  while (std::getline(in, p, by)) parts.push_back(p);
  if (!s.empty() && s.back() == by) parts.emplace_back();
  return parts;
}

uint32_t hex(const std::string &s) { return static_cast<uint32_t>(std::stoul(s, nullptr, 16)); }

std::string trim(const std::string &s) {
  const size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// Sorted single code points to merged [first, last] ranges.
Ranges merge(const std::set<uint32_t> &cps) {
  Ranges r;
  for (uint32_t c : cps) {
    if (!r.empty() && r.back().second + 1 == c) r.back().second = c;
    else r.emplace_back(c, c);
  }
  return r;
}

void write_ranges(std::ostream &out, const char *name, const Ranges &r) {
  out << "constexpr CodeRange " << name << "_rows[] = {\n";
  for (auto [a, b] : r) out << "    {0x" << std::hex << a << ", 0x" << b << std::dec << "},\n";
  out << "};\nconst std::span<const CodeRange> " << name << "{" << name << "_rows};\n\n";
}

struct UnicodeData {
  std::map<uint32_t, int> ccc;
  std::map<uint32_t, std::vector<uint32_t>> decomposition;  // canonical only
  std::set<uint32_t> marks;                                 // Mn and Me
};

UnicodeData read_unicode_data(const char *path) {
  std::ifstream in(path);
  UnicodeData d;
  std::string line;
  while (std::getline(in, line)) {
    const auto f = split(line, ';');
    if (f.size() < 6) continue;
    const uint32_t cp = hex(f[0]);
    if (const int ccc = std::stoi(f[3]); ccc != 0) d.ccc[cp] = ccc;
    if (f[2] == "Mn" || f[2] == "Me") d.marks.insert(cp);
    if (f[5].empty() || f[5][0] == '<') continue;
    std::vector<uint32_t> parts;
    for (const auto &p : split(f[5], ' '))
      if (!p.empty()) parts.push_back(hex(p));
    d.decomposition[cp] = parts;
  }
  return d;
}

// The first column of every data line of a UCD-style file whose property
// (second column) is `property`, or of every data line when it is empty.
std::set<uint32_t> read_property(const char *path, const std::string &property) {
  std::ifstream in(path);
  std::set<uint32_t> cps;
  std::string line;
  while (std::getline(in, line)) {
    line = line.substr(0, line.find('#'));
    const auto f = split(line, ';');
    if (trim(f.empty() ? "" : f[0]).empty()) continue;
    if (!property.empty() && (f.size() < 2 || trim(f[1]) != property)) continue;
    const std::string range = trim(f[0]);
    const size_t dots = range.find("..");
    const uint32_t a = hex(range.substr(0, dots));
    const uint32_t b = dots == std::string::npos ? a : hex(range.substr(dots + 2));
    for (uint32_t c = a; c <= b; ++c) cps.insert(c);
  }
  return cps;
}

int generate_nfc(const char *data_path, const char *exclusions_path, const char *emoji_path, const char *out_path) {
  const UnicodeData d = read_unicode_data(data_path);
  const std::set<uint32_t> excluded = read_property(exclusions_path, "");
  const std::set<uint32_t> pictographic = read_property(emoji_path, "Extended_Pictographic");
  if (d.decomposition.size() < 1000 || excluded.empty() || pictographic.empty()) {
    std::cerr << "unicode_gen: the Unicode data files look empty or unreadable\n";
    return 1;
  }
  auto ccc_of = [&](uint32_t c) { auto i = d.ccc.find(c); return i == d.ccc.end() ? 0 : i->second; };
  std::set<uint32_t> unstable;  // code points NFC may change or combine away
  for (auto [c, k] : d.ccc) unstable.insert(c);
  std::map<std::pair<uint32_t, uint32_t>, uint32_t> compose;
  for (const auto &[c, parts] : d.decomposition) {
    const bool full_exclusion =
        parts.size() != 2 || excluded.count(c) != 0 || ccc_of(c) != 0 || ccc_of(parts[0]) != 0;
    if (full_exclusion) {
      unstable.insert(c);
      continue;
    }
    compose[{parts[0], parts[1]}] = c;
    unstable.insert(parts[1]);
  }
  for (uint32_t c = 0x1161; c <= 0x1175; ++c) unstable.insert(c);  // Hangul vowels
  for (uint32_t c = 0x11A8; c <= 0x11C2; ++c) unstable.insert(c);  // and trailing consonants

  std::ofstream out(out_path);
  out << kUnicodeLicence
      << "// Generated at build time from Debian's unicode-data (UnicodeData.txt,\n"
         "// CompositionExclusions.txt, emoji/emoji-data.txt); do not edit.\n"
         "#include \"unicode_tables.h\"\n\nnamespace orvanta {\n\n";
  out << "// code point, canonical combining class (non-zero only)\n"
         "constexpr CombiningClass combining_class_rows[] = {\n";
  for (auto [c, k] : d.ccc) out << "    {0x" << std::hex << c << std::dec << ", " << k << "},\n";
  out << "};\nconst std::span<const CombiningClass> combining_classes{combining_class_rows};\n\n";
  out << "// code point, canonical decomposition (second 0 for a single one)\n"
         "constexpr Decomposition decomposition_rows[] = {\n";
  for (const auto &[c, p] : d.decomposition)
    out << "    {0x" << std::hex << c << ", 0x" << p[0] << ", 0x" << (p.size() > 1 ? p[1] : 0) << std::dec << "},\n";
  out << "};\nconst std::span<const Decomposition> decompositions{decomposition_rows};\n\n";
  out << "// first, second, composite: the primary composites, by first then second\n"
         "constexpr Composition composition_rows[] = {\n";
  for (const auto &[k, c] : compose)
    out << "    {0x" << std::hex << k.first << ", 0x" << k.second << ", 0x" << c << std::dec << "},\n";
  out << "};\nconst std::span<const Composition> compositions{composition_rows};\n\n";
  out << "// code points that NFC may change: marks, second halves, excluded\n";
  write_ranges(out, "nfc_unstable", merge(unstable));
  out << "// general category Mn or Me\n";
  write_ranges(out, "combining_marks", merge(d.marks));
  out << "// Extended_Pictographic\n";
  write_ranges(out, "pictographic", merge(pictographic));
  out << "}  // namespace orvanta\n";
  return out ? 0 : 1;
}

// ---- CLDR --------------------------------------------------------------

std::string utf8(uint32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

std::string xml_text(const std::string &s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    const size_t semi = s[i] == '&' ? s.find(';', i) : std::string::npos;
    if (semi == std::string::npos) {
      out += s[i];
      continue;
    }
    const std::string e = s.substr(i + 1, semi - i - 1);
    if (e == "amp") out += '&';
    else if (e == "lt") out += '<';
    else if (e == "gt") out += '>';
    else if (e == "quot") out += '"';
    else if (e == "apos") out += '\'';
    else if (e.size() > 2 && e[0] == '#' && e[1] == 'x') out += utf8(hex(e.substr(2)));
    else if (e.size() > 1 && e[0] == '#') out += utf8(static_cast<uint32_t>(std::stoul(e.substr(1))));
    else out += "&" + e + ";";
    i = semi;
  }
  return out;
}

// The emoji presentation selector is not part of the keys: the stage skips it.
std::string without_fe0f(std::string s) {
  for (size_t at; (at = s.find("\xEF\xB8\x8F")) != std::string::npos;) s.erase(at, 3);
  return s;
}

// cp -> tts name, from one annotations file; the first name of a cp stays.
void read_tts(const char *path, std::map<std::string, std::string> *names) {
  std::ifstream in(path);
  std::string line;
  const std::string open = "<annotation cp=\"", tts = "\" type=\"tts\">", close = "</annotation>";
  while (std::getline(in, line)) {
    const size_t a = line.find(open);
    const size_t b = a == std::string::npos ? a : line.find(tts, a);
    const size_t e = b == std::string::npos ? b : line.find(close, b);
    if (e == std::string::npos) continue;
    const std::string cp = without_fe0f(xml_text(line.substr(a + open.size(), b - a - open.size())));
    const std::string name = xml_text(line.substr(b + tts.size(), e - b - tts.size()));
    if (!cp.empty() && !name.empty()) names->emplace(cp, name);
  }
}

std::string c_literal(const std::string &s) {
  std::string out = "\"";
  for (unsigned char ch : s) {
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += static_cast<char>(ch);
    } else if (ch < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", ch);
      out += buf;
    } else {
      out += static_cast<char>(ch);
    }
  }
  return out + "\"";
}

int generate_cldr(const char *main_path, const char *derived_path, const char *out_path) {
  std::map<std::string, std::string> names;  // byte order is code point order
  read_tts(main_path, &names);
  const size_t main_count = names.size();
  read_tts(derived_path, &names);
  if (main_count < 1000 || names.size() < main_count + 1000) {
    std::cerr << "unicode_gen: the CLDR Polish annotations look empty or unreadable\n";
    return 1;
  }
  std::ofstream out(out_path);
  out << kUnicodeLicence
      << "// Generated at build time from Debian's unicode-cldr-core (CLDR\n"
         "// annotations/pl.xml and annotationsDerived/pl.xml, type=\"tts\"); do not edit.\n"
         "#include \"unicode_tables.h\"\n\nnamespace orvanta {\n\n"
         "// sequence (U+FE0F left out), Polish text-to-speech name; by sequence bytes\n"
         "constexpr SignName sign_name_rows[] = {\n";
  for (const auto &[cp, name] : names) out << "    {" << c_literal(cp) << ", " << c_literal(name) << "},\n";
  out << "};\nconst std::span<const SignName> sign_names{sign_name_rows};\n\n}  // namespace orvanta\n";
  return out ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "nfc" && argc == 6) return generate_nfc(argv[2], argv[3], argv[4], argv[5]);
  if (mode == "cldr" && argc == 5) return generate_cldr(argv[2], argv[3], argv[4]);
  std::cerr << "usage: unicode_gen nfc UnicodeData.txt CompositionExclusions.txt emoji-data.txt OUT\n"
               "       unicode_gen cldr annotations.xml annotationsDerived.xml OUT\n";
  return 2;
}
