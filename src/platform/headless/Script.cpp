#include "platform/headless/Script.h"

#include "platform/Files.h"
#include "platform/Quoted.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace platform {

namespace {

std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// The rest of a line as a text argument; surrounding double quotes are dropped.
std::string RestText(const std::string& rest) {
  std::string t = Trim(rest);
  if (t.size() >= 2 && t.front() == '"' && t.back() == '"') t = t.substr(1, t.size() - 2);
  return t;
}

bool ParseFloat(const std::string& s, float& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const float v = std::strtof(s.c_str(), &end);
  if (errno || *end != '\0' || !std::isfinite(v)) return false;
  out = v;
  return true;
}

bool ParseCount(const std::string& s, int& out) {
  if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos || s.size() > 9) return false;
  out = std::atoi(s.c_str());
  return out > 0;
}

}  // namespace

bool Script::Parse(const std::string& text, const std::string& file, Script& out, std::string& error) {
  out.file = file;
  out.commands.clear();
  std::istringstream in(text);
  std::string raw;
  int lineNo = 0;
  while (std::getline(in, raw)) {
    ++lineNo;
    // A '#' starts a comment unless it is inside double quotes (a text argument).
    std::size_t hash = 0;
    for (bool quoted = false; hash < raw.size() && (quoted || raw[hash] != '#'); ++hash) quoted ^= raw[hash] == '"';
    std::string line = Trim(raw.substr(0, hash));
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string verb;
    words >> verb;
    std::vector<std::string> args;
    std::string w;
    ScriptCommand c;
    c.line = lineNo;
    auto fail = [&](const std::string& what) {
      // The words quoted from the line may hold control characters; the message stays one line.
      error = file + ":" + std::to_string(lineNo) + ": " + Escaped(what);
      return false;
    };
    auto numbers = [&](int floats, const char* usage) -> bool {
      args.clear();
      while (words >> w) args.push_back(w);
      if (static_cast<int>(args.size()) != floats + 1) return fail(std::string("expected '") + usage + "'");
      float v[4] = {0, 0, 0, 0};
      for (int i = 0; i < floats; ++i) {
        if (!ParseFloat(args[static_cast<std::size_t>(i)], v[i]) || v[i] < 0 || v[i] > 1)
          return fail("expected a viewport coordinate from 0 to 1, got '" + args[static_cast<std::size_t>(i)] + "'");
      }
      if (!ParseCount(args.back(), c.frames))
        return fail("expected a frame count of 1 or more, got '" + args.back() + "'");
      c.from = {v[0], v[1]};
      c.to = floats == 4 ? Vec2{v[2], v[3]} : c.from;
      return true;
    };
    auto nameAndText = [&](bool needText, const char* usage) -> bool {
      if (!(words >> c.name)) return fail(std::string("expected '") + usage + "'");
      std::string rest;
      std::getline(words, rest);
      if (needText && Trim(rest).empty()) return fail(std::string("expected '") + usage + "' (\"\" for an empty text)");
      c.text = RestText(rest);
      if (!needText && !c.text.empty()) return fail(std::string("expected '") + usage + "', got extra words");
      return true;
    };
    if (verb == "wait") {
      c.kind = ScriptCommand::Kind::Wait;
      args.clear();
      while (words >> w) args.push_back(w);
      if (args.size() != 1 || !ParseCount(args[0], c.frames))
        return fail("expected 'wait N' with N a frame count of 1 or more");
    } else if (verb == "hide") {
      c.kind = ScriptCommand::Kind::Hide;
      args.clear();
      while (words >> w) args.push_back(w);
      if (args.size() != 1 || !ParseCount(args[0], c.frames))
        return fail("expected 'hide N' with N a frame count of 1 or more");
    } else if (verb == "touch") {
      c.kind = ScriptCommand::Kind::Touch;
      if (!numbers(2, "touch X Y FRAMES")) return false;
    } else if (verb == "swipe") {
      c.kind = ScriptCommand::Kind::Swipe;
      if (!numbers(4, "swipe X1 Y1 X2 Y2 FRAMES")) return false;
      if (c.frames < 2) return fail("a swipe takes at least 2 frames");
    } else if (verb == "key") {
      c.kind = ScriptCommand::Kind::Key;
      args.clear();
      while (words >> w) args.push_back(w);
      if (args.size() != 2 || (args[0] != "left" && args[0] != "right" && args[0] != "space"))
        return fail("expected 'key left|right|space FRAMES'");
      c.key = args[0];
      if (!ParseCount(args[1], c.frames)) return fail("expected a frame count of 1 or more, got '" + args[1] + "'");
    } else if (verb == "press") {
      c.kind = ScriptCommand::Kind::Press;
      args.clear();
      while (words >> w) args.push_back(w);
      static const std::vector<std::string> kKeys{"up", "down", "left", "right", "tab", "backtab", "enter"};
      if (args.size() != 1 || std::find(kKeys.begin(), kKeys.end(), args[0]) == kKeys.end())
        return fail("expected 'press up|down|left|right|tab|backtab|enter'");
      c.key = args[0];
    } else if (verb == "pad") {
      args.clear();
      while (words >> w) args.push_back(w);
      static const std::vector<std::string> kPress{"up", "down", "left", "right", "a", "b"};
      if (args.size() == 1 && (args[0] == "plug" || args[0] == "unplug")) {
        c.kind = args[0] == "plug" ? ScriptCommand::Kind::PadPlug : ScriptCommand::Kind::PadUnplug;
      } else if (args.size() == 3 && args[0] == "hold" && (args[1] == "left" || args[1] == "right" || args[1] == "a")) {
        c.kind = ScriptCommand::Kind::PadHold;
        c.key = args[1];
        if (!ParseCount(args[2], c.frames)) return fail("expected a frame count of 1 or more, got '" + args[2] + "'");
      } else if (args.size() == 2 && args[0] == "press" &&
                 std::find(kPress.begin(), kPress.end(), args[1]) != kPress.end()) {
        c.kind = ScriptCommand::Kind::PadPress;
        c.key = args[1];
      } else {
        return fail(
            "expected 'pad plug', 'pad unplug', 'pad hold left|right|a FRAMES' or 'pad press up|down|left|right|a|b'");
      }
    } else if (verb == "escape") {
      c.kind = ScriptCommand::Kind::Escape;
      if (words >> w) return fail("expected 'escape' alone");
    } else if (verb == "click" || verb == "hover" || verb == "leave") {
      c.kind = verb == "click"   ? ScriptCommand::Kind::Click
               : verb == "hover" ? ScriptCommand::Kind::Hover
                                 : ScriptCommand::Kind::Leave;
      if (!nameAndText(false, (verb + " NAME").c_str())) return false;
    } else if (verb == "type") {
      c.kind = ScriptCommand::Kind::Type;
      if (!nameAndText(true, "type NAME TEXT")) return false;
    } else if (verb == "expect") {
      c.kind = ScriptCommand::Kind::Expect;
      if (!nameAndText(true, "expect NAME TEXT")) return false;
    } else if (verb == "await") {
      std::string what;
      std::string rest;
      words >> what;
      std::getline(words, rest);
      rest = Trim(rest);
      const auto gap = rest.find_last_of(" \t");
      const std::string count = gap == std::string::npos ? rest : rest.substr(gap + 1);
      const std::string subject = gap == std::string::npos ? std::string() : RestText(rest.substr(0, gap));
      if (what == "window") {
        c.kind = ScriptCommand::Kind::AwaitWindow;
        c.name = subject;
      } else if (what == "message") {
        c.kind = ScriptCommand::Kind::AwaitMessage;
        c.text = subject;
      } else {
        return fail("expected 'await window NAME FRAMES' or 'await message TEXT FRAMES'");
      }
      if (subject.empty() || (what == "window" && subject.find_first_of(" \t\r\v\f") != std::string::npos))
        return fail("expected 'await " + what + (what == "window" ? " NAME" : " TEXT") + " FRAMES'");
      if (!ParseCount(count, c.frames)) return fail("expected a frame count of 1 or more, got '" + count + "'");
    } else {
      return fail("unknown command '" + verb +
                  "' (expected wait, hide, touch, swipe, key, escape, press, pad, click, hover, leave, type, expect or "
                  "await)");
    }
    out.commands.push_back(std::move(c));
  }
  return true;
}

bool Script::Load(const std::string& path, Script& out, std::string& error) {
  std::string text;
  if (!ReadWholeFile(path, text)) {
    error = path + ": cannot read the script file";
    return false;
  }
  return Parse(text, path, out, error);
}

}  // namespace platform
