/*
 * Turns script text into the list of commands that a backend plays. Script::Parse cuts comments,
 * wraps each remaining line in a Line, looks its verb up in kVerbs and lets that verb's function
 * read the other words into a ScriptCommand. The verb functions set the kind and share helpers for
 * counts, coordinates and names with text. They return false through Line::Fail, which writes the
 * message, and parsing stops at the first bad line. The limits checked here, such as frame counts
 * of at least 1 and known key names, are relied on when the commands are played.
 */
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

// Carriage returns count as blanks, so files with Windows line ends parse the same. A line of
// blanks gives an empty string.
std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// The rest of a line as a text argument; surrounding double quotes are dropped.
std::string RestText(const std::string& rest) {
  std::string t = Trim(rest);
  // Quotes go only as a pair, so a lone quote stays part of the text. Blanks inside the pair are
  // kept, which is how a text can begin or end with a space.
  if (t.size() >= 2 && t.front() == '"' && t.back() == '"') t = t.substr(1, t.size() - 2);
  return t;
}

bool ParseFloat(const std::string& s, float& out) {
  // strtof reads nothing from an empty string and leaves end at its terminator, so without this
  // test it would pass as 0.
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const float v = std::strtof(s.c_str(), &end);
  // The whole word must be used up, which refuses "0.5x", and isfinite refuses "inf" and "nan",
  // which strtof accepts.
  if (errno || *end != '\0' || !std::isfinite(v)) return false;
  out = v;
  return true;
}

bool ParseCount(const std::string& s, int& out) {
  // Digits alone, so signs are refused too. Nine of them make at most 999999999, which fits a
  // 32-bit int, so atoi cannot overflow.
  if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos || s.size() > 9) return false;
  out = std::atoi(s.c_str());
  return out > 0;
}

bool OneOf(const std::string& word, std::initializer_list<const char*> words) {
  return std::any_of(words.begin(), words.end(), [&](const char* w) { return word == w; });
}

// A line being parsed: the words after its verb, and where a fault is told.
struct Line {
  // The stream is shared by the steps of parsing: once Parse has read the verb, each reader goes
  // on where the last one stopped.
  std::istringstream words;
  std::string verb;
  const std::string& file;
  int number;
  std::string& error;

  // Always returns false, so a parser can write 'return l.Fail(...)' or 'condition ||
  // l.Fail(...)'.
  bool Fail(const std::string& what) {
    // The words quoted from the line may hold control characters; the message stays one line.
    error = file + ":" + std::to_string(number) + ": " + Escaped(what);
    return false;
  }
  std::vector<std::string> Words() {
    std::vector<std::string> out;
    for (std::string w; words >> w;) out.push_back(w);
    return out;
  }
  bool Frames(const std::string& word, ScriptCommand& c) {
    return ParseCount(word, c.frames) || Fail("expected a frame count of 1 or more, got '" + word + "'");
  }
};

// wait N, hide N
bool FramesAlone(Line& l, ScriptCommand& c) {
  const auto args = l.Words();
  if (args.size() != 1 || !ParseCount(args[0], c.frames))
    return l.Fail("expected '" + l.verb + " N' with N a frame count of 1 or more");
  return true;
}

// Viewport coordinates from 0 to 1, then a frame count.
bool Coordinates(Line& l, ScriptCommand& c, int floats, const char* usage) {
  const auto args = l.Words();
  // The extra word is the frame count: touch passes 2 floats and needs 3 words, swipe passes 4 and
  // needs 5.
  if (static_cast<int>(args.size()) != floats + 1) return l.Fail(std::string("expected '") + usage + "'");
  float v[4] = {0, 0, 0, 0};
  for (int i = 0; i < floats; ++i) {
    if (!ParseFloat(args[static_cast<std::size_t>(i)], v[i]) || v[i] < 0 || v[i] > 1)
      return l.Fail("expected a viewport coordinate from 0 to 1, got '" + args[static_cast<std::size_t>(i)] + "'");
  }
  if (!l.Frames(args.back(), c)) return false;
  c.from = {v[0], v[1]};
  // A touch ends where it starts, so the interpolation that moves a swipe holds it still.
  c.to = floats == 4 ? Vec2{v[2], v[3]} : c.from;
  return true;
}

// NAME, then a text (needed, or none at all).
bool NameAndText(Line& l, ScriptCommand& c, bool needText, const std::string& usage) {
  // The name is a single word, so objects with a blank in their name cannot be addressed.
  if (!(l.words >> c.name)) return l.Fail("expected '" + usage + "'");
  std::string rest;
  std::getline(l.words, rest);
  // Looks at the text before its quotes are dropped: 'expect Label ""' asks for an empty text,
  // while 'expect Label' is an error.
  if (needText && Trim(rest).empty()) return l.Fail("expected '" + usage + "' (\"\" for an empty text)");
  c.text = RestText(rest);
  if (!needText && !c.text.empty()) return l.Fail("expected '" + usage + "', got extra words");
  return true;
}

bool Wait(Line& l, ScriptCommand& c) {
  c.kind = ScriptCommand::Kind::Wait;
  return FramesAlone(l, c);
}

bool Hide(Line& l, ScriptCommand& c) {
  c.kind = ScriptCommand::Kind::Hide;
  return FramesAlone(l, c);
}

bool Touch(Line& l, ScriptCommand& c) {
  c.kind = ScriptCommand::Kind::Touch;
  return Coordinates(l, c, 2, "touch X Y FRAMES");
}

bool Swipe(Line& l, ScriptCommand& c) {
  c.kind = ScriptCommand::Kind::Swipe;
  if (!Coordinates(l, c, 4, "swipe X1 Y1 X2 Y2 FRAMES")) return false;
  // With one frame the finger would never leave its start point, since the position runs from the
  // first frame to the last.
  return c.frames >= 2 || l.Fail("a swipe takes at least 2 frames");
}

bool Key(Line& l, ScriptCommand& c) {
  c.kind = ScriptCommand::Kind::Key;
  const auto args = l.Words();
  if (args.size() != 2 || !OneOf(args[0], {"left", "right", "space"}))
    return l.Fail("expected 'key left|right|space FRAMES'");
  c.key = args[0];
  return l.Frames(args[1], c);
}

bool Escape(Line& l, ScriptCommand& c) {
  c.kind = ScriptCommand::Kind::Escape;
  std::string w;
  // Succeeds when no further word can be read.
  return !(l.words >> w) || l.Fail("expected 'escape' alone");
}

bool Press(Line& l, ScriptCommand& c) {
  c.kind = ScriptCommand::Kind::Press;
  const auto args = l.Words();
  if (args.size() != 1 || !OneOf(args[0], {"up", "down", "left", "right", "tab", "backtab", "enter"}))
    return l.Fail("expected 'press up|down|left|right|tab|backtab|enter'");
  c.key = args[0];
  return true;
}

bool Pad(Line& l, ScriptCommand& c) {
  const auto args = l.Words();
  if (args.size() == 1 && OneOf(args[0], {"plug", "unplug"})) {
    c.kind = args[0] == "plug" ? ScriptCommand::Kind::PadPlug : ScriptCommand::Kind::PadUnplug;
    return true;
  }
  // The words allowed for a hold are fewer than for a press, as playback has a held state for
  // left, right and A alone.
  if (args.size() == 3 && args[0] == "hold" && OneOf(args[1], {"left", "right", "a"})) {
    c.kind = ScriptCommand::Kind::PadHold;
    c.key = args[1];
    return l.Frames(args[2], c);
  }
  if (args.size() == 2 && args[0] == "press" && OneOf(args[1], {"up", "down", "left", "right", "a", "b"})) {
    c.kind = ScriptCommand::Kind::PadPress;
    c.key = args[1];
    return true;
  }
  return l.Fail(
      "expected 'pad plug', 'pad unplug', 'pad hold left|right|a FRAMES' or 'pad press up|down|left|right|a|b'");
}

bool Click(Line& l, ScriptCommand& c) {
  c.kind = ScriptCommand::Kind::Click;
  return NameAndText(l, c, false, "click NAME");
}

bool Hover(Line& l, ScriptCommand& c) {
  c.kind = ScriptCommand::Kind::Hover;
  return NameAndText(l, c, false, "hover NAME");
}

bool Leave(Line& l, ScriptCommand& c) {
  c.kind = ScriptCommand::Kind::Leave;
  return NameAndText(l, c, false, "leave NAME");
}

bool Type(Line& l, ScriptCommand& c) {
  c.kind = ScriptCommand::Kind::Type;
  return NameAndText(l, c, true, "type NAME TEXT");
}

bool Expect(Line& l, ScriptCommand& c) {
  c.kind = ScriptCommand::Kind::Expect;
  return NameAndText(l, c, true, "expect NAME TEXT");
}

// await window NAME N, await message TEXT N: the count is the last word, the subject all before it.
bool Await(Line& l, ScriptCommand& c) {
  std::string what;
  std::string rest;
  l.words >> what;
  std::getline(l.words, rest);
  rest = Trim(rest);
  // Splits at the last blank, so a message may hold spaces and even numbers: '"Level 2 done" 50'
  // gives the text Level 2 done and the count 50. With a single word there is no blank; it is
  // taken as the count, and the empty subject is refused below.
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
    return l.Fail("expected 'await window NAME FRAMES' or 'await message TEXT FRAMES'");
  }
  // A window name must be one word, as in the other commands that take a name. An empty message is
  // refused too, even when written as "".
  if (subject.empty() || (what == "window" && subject.find_first_of(" \t\r\v\f") != std::string::npos))
    return l.Fail("expected 'await " + what + (what == "window" ? " NAME" : " TEXT") + " FRAMES'");
  return l.Frames(count, c);
}

// The verbs, in the order an unknown one lists them.
struct Verb {
  const char* name;
  bool (*parse)(Line&, ScriptCommand&);
};
// Parse looks verbs up here by their full name, and VerbList builds its message from the same
// rows, so a new verb needs just its function and a row.
constexpr Verb kVerbs[] = {{"wait", Wait},     {"hide", Hide},   {"touch", Touch},   {"swipe", Swipe}, {"key", Key},
                           {"escape", Escape}, {"press", Press}, {"pad", Pad},       {"click", Click}, {"hover", Hover},
                           {"leave", Leave},   {"type", Type},   {"expect", Expect}, {"await", Await}};

std::string VerbList() {
  std::string out;
  const std::size_t n = std::size(kVerbs);
  // Puts a comma between names and 'or' before the last, ending in 'expect or await'.
  for (std::size_t i = 0; i < n; ++i) out += std::string(i == 0 ? "" : i + 1 == n ? " or " : ", ") + kVerbs[i].name;
  return out;
}

}  // namespace

// On failure the commands read before the bad line remain in out, so the result has to be checked
// before out is used. A text without commands is valid and gives an empty script.
bool Script::Parse(const std::string& text, const std::string& file, Script& out, std::string& error) {
  out.file = file;
  out.commands.clear();
  std::istringstream in(text);
  std::string raw;
  int lineNo = 0;
  while (std::getline(in, raw)) {
    // Counts blank and comment lines as well, so the number matches what an editor shows.
    ++lineNo;
    // A '#' starts a comment unless it is inside double quotes (a text argument).
    std::size_t hash = 0;
    // Each double quote switches the quoted state: in 'type Name "a#1" # note' the first '#' is
    // kept and the second ends the line. After a quote that is never closed, no '#' starts a
    // comment.
    for (bool quoted = false; hash < raw.size() && (quoted || raw[hash] != '#'); ++hash) quoted ^= raw[hash] == '"';
    std::string line = Trim(raw.substr(0, hash));
    if (line.empty() || line[0] == '#') continue;
    Line l{std::istringstream(line), {}, file, lineNo, error};
    l.words >> l.verb;
    const auto verb =
        std::find_if(std::begin(kVerbs), std::end(kVerbs), [&](const Verb& v) { return l.verb == v.name; });
    if (verb == std::end(kVerbs)) return l.Fail("unknown command '" + l.verb + "' (expected " + VerbList() + ")");
    // Starts from the defaults on each line, so fields a verb does not use never carry over from
    // the command before.
    ScriptCommand c;
    c.line = lineNo;
    if (!verb->parse(l, c)) return false;
    out.commands.push_back(std::move(c));
  }
  return true;
}

bool Script::Load(const std::string& path, Script& out, std::string& error) {
  std::string text;
  // A file that cannot be read leaves out untouched, and the message has no line number.
  if (!ReadWholeFile(path, text)) {
    error = path + ": cannot read the script file";
    return false;
  }
  return Parse(text, path, out, error);
}

}  // namespace platform
