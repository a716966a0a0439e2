// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "module_conf.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>

#include "text_util.h"

namespace orvanta::sd {

// Turns configuration text into a ModuleConf, starting from the struct's defaults and overwriting
// a field for each recognised line, so a repeated key keeps its last usable value.
// read_module_conf loads the file and hands its text to parse_module_conf. A bad timeout does not
// stop the parse; it is appended to *warning, if the caller gave one.
ModuleConf parse_module_conf(std::string_view text, std::string *warning) {
  ModuleConf conf;
  int number = 0;
  while (!text.empty()) {
    size_t lf = text.find('\n');
    std::string_view line = trimmed(text.substr(0, lf));
    text = lf == std::string_view::npos ? std::string_view() : text.substr(lf + 1);
    ++number;
    if (line.empty() || line[0] == '#') continue;
    size_t gap = line.find_first_of(" \t");
    std::string_view key = line.substr(0, gap);
    std::string_view value = gap == std::string_view::npos ? std::string_view() : trimmed(line.substr(gap));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    if (same_name(key, "OrvantaDefaultVoice")) {
      conf.default_voice = value;
    } else if (same_name(key, "OrvantaSoundIconFolder")) {
      // An empty value keeps the folder already set, whereas an empty voice above clears the name.
      if (!value.empty()) conf.icon_folder = value;
    } else if (same_name(key, "OrvantaEngineTimeout")) {
      int ms = 0;
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), ms);
      // The end test refuses trailing text: "20s" yields 20 but stops before the "s".
      if (ec != std::errc() || end != value.data() + value.size() || ms <= 0) {
        if (warning) *warning += "orvanta.conf, wiersz " + std::to_string(number) + ": błędna wartość '" + std::string(value) + "'\n";
        continue;
      }
      // Out-of-range values are pulled in without a warning: 500 becomes 1000.
      conf.engine_timeout_ms = std::clamp(ms, 1000, 600000);
    }
  }
  return conf;
}

ModuleConf read_module_conf(const std::string &path, std::string *warning) {
  std::ifstream in(path);
  if (!in) return {};
  std::stringstream text;
  text << in.rdbuf();
  return parse_module_conf(text.str(), warning);
}

}  // namespace orvanta::sd
