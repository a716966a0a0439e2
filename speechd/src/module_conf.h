// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The module's own configuration file (orvanta.conf), in the server's syntax:
// "Key value" lines, values optionally quoted, '#' comments.
#ifndef SD_ORVANTA_MODULE_CONF_H
#define SD_ORVANTA_MODULE_CONF_H

#include <string>
#include <string_view>

namespace orvanta::sd {

struct ModuleConf {
  std::string default_voice;   // OrvantaDefaultVoice; empty: the file's first voice
  int engine_timeout_ms = 20000;  // OrvantaEngineTimeout: silence of the engine that ends a message
  // OrvantaSoundIconFolder: where SOUND_ICON names are looked up as files.
  std::string icon_folder = "/usr/share/sounds/sound-icons/";
};

// Unknown keys are ignored (the server's generic ones among them); a line
// that cannot be read is reported in *warning and skipped.
ModuleConf parse_module_conf(std::string_view text, std::string *warning);
// A missing file is the defaults: the server passes a path whether or not
// the file exists.
ModuleConf read_module_conf(const std::string &path, std::string *warning);

}  // namespace orvanta::sd

#endif
