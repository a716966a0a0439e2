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
// Bytes between '&' and ';' of the longest reference read ("#x10FFFF" and
// some leading zeros).
constexpr size_t kMaxReference = 11;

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

// The value of attribute `name` inside a tag's text, decoded; empty when
// absent.  Only names at an attribute position count: what a quoted value
// holds is never taken for an attribute.
std::string attribute(std::string_view tag, std::string_view name) {
  size_t p = tag.empty() || tag[0] != '/' ? 0 : 1;
  while (p < tag.size() && !is_space(tag[p]) && tag[p] != '/') ++p;  // the element's name
  while (p < tag.size()) {
    while (p < tag.size() && (is_space(tag[p]) || tag[p] == '/')) ++p;
    size_t b = p;
    while (p < tag.size() && !is_space(tag[p]) && tag[p] != '=' && tag[p] != '/') ++p;
    std::string_view key = tag.substr(b, p - b);
    while (p < tag.size() && is_space(tag[p])) ++p;
    if (key.empty() && (p >= tag.size() || tag[p] != '=')) {
      ++p;  // a stray byte: step over it
      continue;
    }
    if (p >= tag.size() || tag[p] != '=') continue;  // an attribute without a value
    ++p;
    while (p < tag.size() && is_space(tag[p])) ++p;
    std::string_view value;
    if (p < tag.size() && (tag[p] == '"' || tag[p] == '\'')) {
      char quote = tag[p];
      size_t end = tag.find(quote, p + 1);
      if (end == std::string_view::npos) end = tag.size();
      value = tag.substr(p + 1, end - p - 1);
      p = end + 1;
    } else {
      size_t vb = p;
      while (p < tag.size() && !is_space(tag[p]) && !(tag[p] == '/' && p + 1 == tag.size())) ++p;
      value = tag.substr(vb, p - vb);
    }
    if (key == name) return decode_entities(value);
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
      // A reference is short: looking further ahead would make a text full of
      // '&' cost the square of its length.
      size_t semi = text.substr(i + 1, kMaxReference).find(';');
      if (semi != std::string_view::npos && decode_reference(text.substr(i + 1, semi), out)) {
        semi += i + 1;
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
    if (markup.substr(lt, 9) == "<![CDATA[") {
      // Character data is text as written, entities and all.
      size_t end = markup.find("]]>", lt + 9);
      if (end == std::string_view::npos) end = markup.size();
      b.text(markup.substr(lt + 9, end - lt - 9));
      i = end == markup.size() ? end : end + 3;
      continue;
    }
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
