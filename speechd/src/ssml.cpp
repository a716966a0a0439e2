// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "ssml.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace orvanta::sd {
namespace {

// Longer pauses are not a screen reader's business, and a huge value must not
// turn into a huge buffer.
constexpr int kMaxBreakMs = 10000;

void append_utf8(std::string &out, uint32_t cp) {
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The reference between '&' and ';' (both excluded); false when unknown.
bool decode_reference(std::string_view ref, std::string &out) {
  struct Named {
    std::string_view name;
    char value;
  };
  static constexpr Named named[] = {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
  for (const Named &n : named) {
    if (ref == n.name) {
      out += n.value;
      return true;
    }
  }
  if (ref.size() < 2 || ref[0] != '#') return false;
  bool hex = ref[1] == 'x' || ref[1] == 'X';
  std::string_view digits = ref.substr(hex ? 2 : 1);
  if (digits.empty() || digits.size() > 8) return false;
  uint32_t cp = 0;
  for (char c : digits) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    cp = cp * (hex ? 16 : 10) + static_cast<uint32_t>(d);
  }
  append_utf8(out, cp);
  return true;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The value of attribute `name` inside a tag's text, decoded; empty when absent.
std::string attribute(std::string_view tag, std::string_view name) {
  size_t pos = 0;
  while ((pos = tag.find(name, pos)) != std::string_view::npos) {
    bool starts = pos > 0 && is_space(tag[pos - 1]);
    size_t p = pos + name.size();
    pos = p;
    if (!starts) continue;
    while (p < tag.size() && is_space(tag[p])) ++p;
    if (p >= tag.size() || tag[p] != '=') continue;
    ++p;
    while (p < tag.size() && is_space(tag[p])) ++p;
    if (p >= tag.size() || (tag[p] != '"' && tag[p] != '\'')) continue;
    char quote = tag[p];
    size_t end = tag.find(quote, p + 1);
    if (end == std::string_view::npos) return {};
    return decode_entities(tag.substr(p + 1, end - p - 1));
  }
  return {};
}

// The element name of a tag's text ("mark" of "mark name='x'/", "p" of "/p").
std::string_view element(std::string_view tag) {
  size_t b = tag.empty() || tag[0] != '/' ? 0 : 1;
  size_t e = b;
  while (e < tag.size() && !is_space(tag[e]) && tag[e] != '/' && tag[e] != '>') ++e;
  return tag.substr(b, e - b);
}

int break_strength_ms(std::string_view strength) {
  struct Row {
    std::string_view name;
    int ms;
  };
  // strength        pause
  static constexpr Row rows[] = {
      {"none", 0}, {"x-weak", 100}, {"weak", 200}, {"medium", 400}, {"strong", 700}, {"x-strong", 1000},
  };
  for (const Row &r : rows)
    if (r.name == strength) return r.ms;
  return 400;
}

class Builder {
 public:
  void text(std::string_view t) {
    if (t.empty()) return;
    if (out_.empty() || out_.back().kind != Segment::Text) out_.push_back({Segment::Text, {}, 0});
    out_.back().text.append(t);
  }
  void mark(std::string name) { out_.push_back({Segment::Mark, std::move(name), 0}); }
  void pause(int ms) { out_.push_back({Segment::Break, {}, ms}); }
  std::vector<Segment> take() { return std::move(out_); }

 private:
  std::vector<Segment> out_;
};

void tag(std::string_view body, Builder &b) {
  std::string_view name = element(body);
  bool closing = !body.empty() && body[0] == '/';
  if (!closing && name == "mark") {
    b.mark(attribute(body, "name"));
  } else if (!closing && name == "break") {
    std::string time = attribute(body, "time");
    int ms = time.empty() ? -1 : parse_break_time(time);
    if (ms < 0) ms = break_strength_ms(attribute(body, "strength"));
    b.pause(ms);
  } else if (name == "p" || name == "s" || name == "paragraph" || name == "sentence") {
    // A blank line is a paragraph break to the sentence splitter.
    b.text("\n\n");
  }
}

}  // namespace

std::string decode_entities(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&') {
      size_t semi = text.find(';', i + 1);
      if (semi != std::string_view::npos && semi - i <= 12 && decode_reference(text.substr(i + 1, semi - i - 1), out)) {
        i = semi;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

int parse_break_time(std::string_view value) {
  std::string v(value);
  char *end = nullptr;
  double x = std::strtod(v.c_str(), &end);
  if (end == v.c_str() || !std::isfinite(x) || x < 0) return -1;
  std::string_view unit(end);
  while (!unit.empty() && is_space(unit.front())) unit.remove_prefix(1);
  while (!unit.empty() && is_space(unit.back())) unit.remove_suffix(1);
  double ms;
  if (unit.empty() || unit == "ms") ms = x;
  else if (unit == "s") ms = x * 1000;
  else return -1;
  return ms > kMaxBreakMs ? kMaxBreakMs : static_cast<int>(ms);
}

std::vector<Segment> parse_ssml(std::string_view markup) {
  Builder b;
  size_t i = 0;
  while (i < markup.size()) {
    size_t lt = markup.find('<', i);
    if (lt == std::string_view::npos) lt = markup.size();
    b.text(decode_entities(markup.substr(i, lt - i)));
    if (lt == markup.size()) break;
    if (markup.substr(lt, 4) == "<!--") {
      size_t end = markup.find("-->", lt + 4);
      i = end == std::string_view::npos ? markup.size() : end + 3;
      continue;
    }
    size_t gt = markup.find('>', lt + 1);
    if (gt == std::string_view::npos) {
      // Not markup after all: a lone '<' is spoken text.
      b.text(decode_entities(markup.substr(lt)));
      break;
    }
    std::string_view body = markup.substr(lt + 1, gt - lt - 1);
    if (!body.empty() && body[0] != '?' && body[0] != '!') tag(body, b);
    i = gt + 1;
  }
  return b.take();
}

}  // namespace orvanta::sd
