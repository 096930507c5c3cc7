// The runner's scripts: any text is refused with "FILE:LINE: what" naming a
// line the text has, or read into commands that are each in range; written
// back out, the commands read in again as the same commands.
#include <algorithm>
#include <cstring>
#include <sstream>
#include <vector>

#include "Fuzz.h"
#include "platform/headless/Script.h"

namespace {

using platform::ScriptCommand;

std::string Number(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(v));
  return text;
}

// One line that Script::Parse reads back as `c`.
std::string Write(const ScriptCommand& c) {
  const std::string frames = std::to_string(c.frames);
  switch (c.kind) {
    case ScriptCommand::Kind::Wait: return "wait " + frames;
    case ScriptCommand::Kind::Hide: return "hide " + frames;
    case ScriptCommand::Kind::Touch: return "touch " + Number(c.from.x) + " " + Number(c.from.y) + " " + frames;
    case ScriptCommand::Kind::Swipe:
      return "swipe " + Number(c.from.x) + " " + Number(c.from.y) + " " + Number(c.to.x) + " " + Number(c.to.y) + " " +
             frames;
    case ScriptCommand::Kind::Key: return "key " + c.key + " " + frames;
    case ScriptCommand::Kind::Escape: return "escape";
    case ScriptCommand::Kind::Press: return "press " + c.key;
    case ScriptCommand::Kind::PadPlug: return "pad plug";
    case ScriptCommand::Kind::PadUnplug: return "pad unplug";
    case ScriptCommand::Kind::PadHold: return "pad hold " + c.key + " " + frames;
    case ScriptCommand::Kind::PadPress: return "pad press " + c.key;
    case ScriptCommand::Kind::Click: return "click " + c.name;
    case ScriptCommand::Kind::Hover: return "hover " + c.name;
    case ScriptCommand::Kind::Leave: return "leave " + c.name;
    case ScriptCommand::Kind::Type: return "type " + c.name + " \"" + c.text + "\"";
    case ScriptCommand::Kind::Expect: return "expect " + c.name + " \"" + c.text + "\"";
    case ScriptCommand::Kind::AwaitWindow: return "await window " + c.name + " " + frames;
    case ScriptCommand::Kind::AwaitMessage: return "await message \"" + c.text + "\" " + frames;
  }
  return {};
}

bool Same(const ScriptCommand& a, const ScriptCommand& b) {
  return a.kind == b.kind && a.frames == b.frames && a.from.x == b.from.x && a.from.y == b.from.y && a.to.x == b.to.x &&
         a.to.y == b.to.y && a.key == b.key && a.name == b.name && a.text == b.text;
}

bool InViewport(platform::Vec2 p) { return p.x >= 0 && p.x <= 1 && p.y >= 0 && p.y <= 1; }

// What every command read holds: its line, frames, names, points and keys.
void ExpectInRange(const ScriptCommand& c) {
  FUZZ_CHECK(c.line >= 1, "a command without its line");
  switch (c.kind) {
    case ScriptCommand::Kind::Wait:
    case ScriptCommand::Kind::Hide:
    case ScriptCommand::Kind::Touch:
    case ScriptCommand::Kind::Swipe:
    case ScriptCommand::Kind::Key:
    case ScriptCommand::Kind::PadHold:
    case ScriptCommand::Kind::AwaitMessage:
      FUZZ_CHECK(c.frames >= 1, "line %d: a timed command of %d frames", c.line, c.frames);
      break;
    case ScriptCommand::Kind::AwaitWindow:
      FUZZ_CHECK(c.frames >= 1, "line %d: an await of %d frames", c.line, c.frames);
      [[fallthrough]];
    case ScriptCommand::Kind::Click:
    case ScriptCommand::Kind::Hover:
    case ScriptCommand::Kind::Leave:
    case ScriptCommand::Kind::Type:
    case ScriptCommand::Kind::Expect:
      FUZZ_CHECK(!c.name.empty() && c.name.find_first_of(" \t\r\n") == std::string::npos, "line %d: object name [%s]",
                 c.line, c.name.c_str());
      break;
    case ScriptCommand::Kind::Escape:
    case ScriptCommand::Kind::Press:
    case ScriptCommand::Kind::PadPlug:
    case ScriptCommand::Kind::PadUnplug:
    case ScriptCommand::Kind::PadPress: break;
  }
  FUZZ_CHECK(InViewport(c.from) && InViewport(c.to), "line %d: a point outside the viewport", c.line);
  if (c.kind == ScriptCommand::Kind::Swipe) FUZZ_CHECK(c.frames >= 2, "line %d: a one-frame swipe", c.line);
  if (c.kind == ScriptCommand::Kind::Key)
    FUZZ_CHECK(c.key == "left" || c.key == "right" || c.key == "space", "line %d: key %s", c.line, c.key.c_str());
}

// A refusal is one line naming a line the text has.
void ExpectRefusal(const std::string& text, const std::string& error) {
  FUZZ_CHECK(fuzz::OneLine(error), "refused without one line: [%s]", error.c_str());
  int line = 0;
  FUZZ_CHECK(std::sscanf(error.c_str(), "s.txt:%d: ", &line) == 1, "no line number: %s", error.c_str());
  int lines = 0;
  std::istringstream in(text);
  for (std::string raw; std::getline(in, raw);) ++lines;
  FUZZ_CHECK(line >= 1 && line <= lines, "line %d of %d: %s", line, lines, error.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = fuzz::Bytes(data, size);
  platform::Script script;
  std::string error;
  if (!platform::Script::Parse(text, "s.txt", script, error)) {
    ExpectRefusal(text, error);
    return 0;
  }
  std::string written;
  std::vector<ScriptCommand> expected;
  for (const ScriptCommand& c : script.commands) {
    ExpectInRange(c);
    // A name or text with a double quote of its own can be read more ways than
    // one (where does a quoted part end?): such a name is not written back, and
    // such a text is written back without its quotes.
    if (c.name.find('"') != std::string::npos) continue;
    ScriptCommand plain = c;
    plain.text.erase(std::remove(plain.text.begin(), plain.text.end(), '"'), plain.text.end());
    if (c.kind == ScriptCommand::Kind::AwaitMessage && plain.text.find_first_not_of(" \t\r") == std::string::npos)
      continue;  // nothing left to wait for
    written += Write(plain) + "\n";
    expected.push_back(plain);
  }
  platform::Script again;
  FUZZ_CHECK(platform::Script::Parse(written, "again.txt", again, error), "written back, refused: %s", error.c_str());
  FUZZ_CHECK(again.commands.size() == expected.size(), "written back, %zu commands became %zu", expected.size(),
             again.commands.size());
  for (std::size_t i = 0; i < again.commands.size(); ++i)
    FUZZ_CHECK(Same(expected[i], again.commands[i]), "written back, line %d reads otherwise: %s", expected[i].line,
               Write(expected[i]).c_str());
  return 0;
}
