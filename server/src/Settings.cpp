/*
 * Gathers the settings as text in one map and turns them into numbers or booleans only when asked.
 * A single table gives each setting's name, default and help text, and the command line, the
 * config file, the environment and the help output all go by it. Load parses the command line
 * first, because it may name the config file, but applies it last, so that each source overwrites
 * the ones before it. A value of the wrong type or out of range therefore passes Load and throws
 * at the Int or Bool call that reads it.
 */
#include "Settings.h"

#include <cstdlib>
#include <fstream>
#include <vector>

namespace scores {

namespace {

// One row of the settings table. A new row is enough for a setting to be accepted from every
// source and shown by Help; its default is text and has to pass the Int or Bool check its reader
// applies.
struct Def {
  // Without the leading dashes, spelled as in the config file.
  const char* name;
  const char* fallback;  // nullptr: no default
  const char* help;
};

const std::vector<Def>& Defs() {
  // Built at the first call and kept until the process ends, so the references and Def pointers
  // handed out stay valid.
  static const std::vector<Def> defs = {
      {"config", "", "Config file of name = value lines (# starts a comment)."},
      {"secret", nullptr,
       "The request secret shared with the game (required, unless secret-file is given). Prefer the environment "
       "or secret-file: the command line is visible to other users."},
      {"secret-file", "", "File whose first line is the request secret."},
      {"listen", "127.0.0.1", "Address to listen on. Plain HTTP is only served on a loopback address."},
      {"port", "8080", "TCP port; 0 picks a free one (logged in the \"listening\" line)."},
      {"tls-cert", "", "PEM certificate (chain) file; with tls-key, the service speaks HTTPS."},
      {"tls-key", "", "PEM private key file of the certificate."},
      {"tls-check-seconds", "60",
       "Seconds between looks at the change time of tls-cert and tls-key: a renewed certificate is loaded for "
       "new connections without a restart or SIGHUP. 0: only at SIGHUP."},
      {"trust-forwarded-for", "false",
       "Take the client address from the last X-Forwarded-For entry when the peer is on loopback (a reverse "
       "proxy on this machine). Rate limits count per client address."},
      {"backend", "sqlite", "Storage: sqlite or postgresql."},
      {"data-dir", "",
       "Folder of the SQLite file scores.db; created if missing. Default: $XDG_DATA_HOME/gyrotube-scores or "
       "~/.local/share/gyrotube-scores."},
      {"sqlite-sync", "full",
       "SQLite synchronous mode: full (every answered write survives a power cut), normal "
       "(survives a crash of the service) or off."},
      {"raise-durability", "durable",
       "durable: a raised best is answered only once it is as durable as a registration (SQLite: sqlite-sync; "
       "PostgreSQL: the server's synchronous_commit). relaxed: raises are synced as SQLite's normal at most and "
       "commit with synchronous_commit off on PostgreSQL, so a power cut (or a crash of the database) may lose "
       "the last raises; the game posts its best again with every list request."},
      // The SQLite write-ahead log.
      {"sqlite-wal-restart", "16",
       "SQLite: megabytes of write-ahead log past which the checkpointer restarts the log; the file is cut back "
       "to this length after a restart."},
      {"sqlite-wal-max", "48",
       "SQLite: megabytes of write-ahead log at which a write restarts the log itself, waiting for readers as "
       "long as that takes; above sqlite-wal-restart. The file stays below about this plus one write."},
      {"sqlite-checkpoint-ms", "200",
       "SQLite: milliseconds between the checkpointer's looks at the log (a write that finds it past "
       "sqlite-wal-restart wakes it at once)."},
      {"sqlite-checkpoint-wait-ms", "20",
       "SQLite: milliseconds a restart of the log waits, with this process's writes held back, for readers to "
       "finish with the old log (copying and syncing what was written since the last checkpoint comes on top); "
       "past that it lets the writes go and tries again at its next round."},
      {"pg", "",
       "PostgreSQL connection string (key=value or postgresql:// URI). Keep the password out of it: libpq reads "
       "PGPASSWORD or ~/.pgpass."},
      {"db-connections", "16", "PostgreSQL connections per process (SQLite: one per worker thread)."},
      {"group-max", "512",
       "Writes committed together at most, in one transaction and one sync (both back ends): the writes that "
       "arrive while a group commits make the next group, up to this many. 1 commits each write alone."},
      {"group-committers", "2",
       "PostgreSQL: groups committed at once, each by a thread on a database connection of its own (beside "
       "db-connections), so that one group's round trips and flush do not hold back the next. 1 to 64."},
      {"threads", "0",
       "Threads of the event loop that serves every connection. Each works on one request at a time, its store "
       "calls included, so this is the most requests worked on at once; idle and slow connections hold none. 0: "
       "one per core the process may run on with SQLite, two per core (at most db-connections) with PostgreSQL."},
      {"top", "10", "Entries on the high-score list, 1 to 100."},
      // The top in memory.
      {"top-refresh-ms", "1000",
       "Milliseconds after which the top in memory is read again even when no write announced a change (only "
       "a service of an older build on the same database changes it unannounced)."},
      {"register-per-hour", "20", "Account requests per client address per hour; 0 for no limit."},
      {"list-per-minute", "120", "List requests per client address per minute; 0 for no limit."},
      {"limiter-entries", "65536",
       "Addresses each rate limit follows at once (about 32 bytes each, fixed at start). Past that many active "
       "at once, the least recently seen address is forgotten and comes back with a full allowance."},
      {"max-body", "4096", "Largest request body in bytes (past it: 413, from the declared length, unread)."},
      {"max-header", "8192",
       "Largest size of a request's request line and header fields together, in bytes (past it: 431)."},
      {"read-timeout", "5",
       "Seconds a client may take to send a whole request, header and body (and the TLS handshake of a new "
       "connection), from its first byte; never more than keep-alive-timeout."},
      {"handshake-timeout-ms", "2000",
       "Milliseconds for a new connection's TLS handshake, from its first byte, and then again for a request's "
       "header: a client that has sent a byte or two earns no more time than this."},
      {"write-timeout", "5", "Seconds allowed for sending an answer."},
      {"keep-alive-timeout", "5",
       "Seconds a connection may stay idle: before its first request and between requests. A stop (SIGTERM, "
       "SIGINT) ends within this whatever the clients do."},
      {"keep-alive-max", "1000", "Requests on one connection before it is closed."},
      {"access-log", "true", "Log one line per request (never its body)."},
      // Connections: caps and the close after an answer that ends one.
      {"max-connections", "4096",
       "Open connections in all; when full, the oldest idle ones are closed to make room, and a new connection is "
       "refused only when every open one is busy. Kept below the process's file descriptor limit."},
      {"max-connections-per-address", "64",
       "Open connections per client address, the same way (the oldest idle of that address goes first). With "
       "trust-forwarded-for, the proxy on loopback is exempt."},
      {"linger-timeout", "1",
       "Seconds a connection is kept after an answer that closes it (413, 431, 400, \"Connection: close\"), "
       "waiting for the client to close first, so that the client gets to read the answer."},
      {"linger-bytes", "65536",
       "Bytes of what a client still sends in that time that are read and dropped; past them nothing is read."},
      {"web-root", "",
       "Folder of the game built for browsers (scripts/web's build/web), served from this origin beside "
       "/Vexta.php, so the page needs no cross-origin rules."},
      // The verified board (POST /verified) and the board page (GET /board).
      {"verify-program", "",
       "gyrotube-sim, which replays a run's record in a worker process; empty turns POST /verified off (GET "
       "/board is served either way)."},
      {"verify-cpu-seconds", "2", "CPU seconds a replay may use (an hour of play takes about one)."},
      {"verify-memory-mb", "512",
       "Address space of a replay's worker, in MiB; 0 for no limit (a worker built with AddressSanitizer needs that)."},
      {"verify-wall-ms", "5000", "Milliseconds a replay may take on the clock before its worker is killed."},
      {"verify-queue", "4", "Replays at once; a record past them is refused (503, Retry-After) rather than queued."},
      {"verify-per-hour", "30", "Records per client address per hour; 0 for no limit."},
      {"verify-max-body", "4194304", "Largest record in bytes (past it: 413, from the declared length, unread)."},
      {"cors-origin", "",
       "An origin (https://host) whose pages may read the answers to /Vexta.php from another origin; off "
       "when empty."},
  };
  return defs;
}

// Looks a name up by exact, case-sensitive comparison; nullptr means there is no such setting,
// which both parsers turn into an error.
const Def* Find(const std::string& name) {
  for (const Def& d : Defs()) {
    if (name == d.name) return &d;
  }
  return nullptr;
}

// Derives the environment variable of a setting: "tls-cert" becomes GYROTUBE_SCORES_TLS_CERT. Two
// settings that differed only in "-" against "_" or in case would share one variable, so the table
// must not hold such a pair.
std::string EnvName(const std::string& name) {
  std::string out = "GYROTUBE_SCORES_";
  // The cast to unsigned char comes first because toupper is undefined for a negative char.
  for (char c : name) out += c == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Strips blanks, tabs and carriage returns from both ends, so a file with CRLF line ends reads the
// same. For "  ab " a is 2 and b is 3, giving two characters; text of nothing but blanks gives an
// empty string.
std::string Trim(const std::string& text) {
  size_t a = text.find_first_not_of(" \t\r"), b = text.find_last_not_of(" \t\r");
  return a == std::string::npos ? std::string() : text.substr(a, b - a + 1);
}

// The command line's settings; `help` when it asks for it.
std::map<std::string, std::string> ReadCommandLine(int argc, char** argv, bool& help) {
  std::map<std::string, std::string> cli;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      // Parsing goes on after --help, so a bad argument later on the line still throws.
      help = true;
      continue;
    }
    if (arg.rfind("--", 0) != 0) throw SettingsError("unexpected argument " + arg);
    std::string name = arg.substr(2), value;
    // Split at the first "=", so --pg=host=db gives the name "pg" and the value "host=db". The
    // value is copied out before resize cuts the name short.
    if (size_t eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
    } else if (i + 1 < argc) {
      // The next argument is taken whatever it looks like: in "--top --help" the text "--help"
      // becomes the value of top and no help is asked for. A boolean needs its value written out
      // too, as in "--access-log false".
      value = argv[++i];
    } else {
      throw SettingsError("--" + name + " needs a value");
    }
    if (!Find(name)) throw SettingsError("unknown setting --" + name);
    // A setting given twice keeps its last value.
    cli[name] = value;
  }
  return cli;
}

// The config file's "name = value" lines into `values`.
void ReadConfigFile(const std::string& config, std::map<std::string, std::string>& values) {
  std::ifstream in(config);
  if (!in) throw SettingsError("cannot read config file " + config);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    // A # anywhere starts the comment, even inside a value, so a value that contains one has to
    // come from the environment or the command line. Without a #, find gives npos and substr keeps
    // the whole line.
    line = Trim(line.substr(0, line.find('#')));
    if (line.empty()) continue;
    size_t eq = line.find('=');
    std::string name = eq == std::string::npos ? line : Trim(line.substr(0, eq));
    // The file may not set "config": its path is already settled when it is read, and a file does
    // not lead to another. Unlike an unknown environment variable, an unknown name here stops the
    // load.
    if (eq == std::string::npos || !Find(name) || name == "config") {
      throw SettingsError(config + ":" + std::to_string(number) + ": expected a setting name = value");
    }
    // Only the first "=" separates, so the value may hold more of them. "pg =" stores an empty
    // value, which replaces the default, and a later line for the same name wins.
    values[name] = Trim(line.substr(eq + 1));
  }
}

}  // namespace

// Merges the sources into a new Settings. The steps below run from lowest to highest priority and
// each simply overwrites, so their order is the priority. The load runs to its end even when help
// was asked for.
Settings Settings::Load(int argc, char** argv) {
  Settings s;
  std::map<std::string, std::string> cli = ReadCommandLine(argc, argv, s.help);
  for (const Def& d : Defs()) {
    // A setting with no default gets no entry at all; Get then returns an empty string for it, as
    // it does for one set to nothing.
    if (d.fallback) s.values_[d.name] = d.fallback;
  }
  // The count check matters: cli["config"] on its own would insert an empty entry, which the last
  // loop would copy over a path taken from the environment.
  std::string config = cli.count("config") ? cli["config"] : "";
  if (config.empty()) {
    // Read here ahead of the other variables, because the file has to be merged before they are.
    // An empty --config= also ends up here.
    if (const char* e = std::getenv(EnvName("config").c_str())) config = e;
  }
  if (!config.empty()) ReadConfigFile(config, s.values_);
  for (const Def& d : Defs()) {
    // The loop asks for the variables of known settings, so a misspelled variable goes unnoticed.
    // One that is set but empty still counts and replaces the value from the file or the default.
    if (const char* e = std::getenv(EnvName(d.name).c_str())) s.values_[d.name] = e;
  }
  for (auto& [name, value] : cli) s.values_[name] = value;
  return s;
}

std::string Settings::Help() {
  std::string out =
      "gyrotube-scores: the score service of Gyrotube.\n\n"
      "Answers the game's account and high-score requests (POST /Vexta.php), the look-up of an account's name\n"
      "by its id (POST /account) and GET /healthz.\n\n"
      "Settings, from lowest to highest priority: built-in default, config file, environment variable\n"
      "GYROTUBE_SCORES_<NAME> (capitals, \"_\" for \"-\"), command line --name=value or --name value.\n\n";
  for (const Def& d : Defs()) {
    out += "  --" + std::string(d.name);
    out += "  (" + EnvName(d.name) + ")";
    // The null test has to come before the look at the first character. The port's heading reads
    // "--port  (GYROTUBE_SCORES_PORT)  default: 8080"; this is the built-in default, not the value
    // in force.
    if (d.fallback && *d.fallback) out += std::string("  default: ") + d.fallback;
    out += "\n      " + std::string(d.help) + "\n";
  }
  return out;
}

std::vector<std::string> Settings::Names() {
  std::vector<std::string> names;
  for (const Def& d : Defs()) names.emplace_back(d.name);
  return names;
}

// An unknown name gives an empty string, just like a setting without a value, so a misspelled name
// in a caller raises no error here.
std::string Settings::Get(const std::string& name) const {
  auto it = values_.find(name);
  return it == values_.end() ? std::string() : it->second;
}

// Reads the setting as a decimal number, both bounds included, and throws SettingsError for
// anything else. The message names the setting and the range but not the refused text.
long Settings::Int(const std::string& name, long min, long max) const {
  std::string text = Get(name);
  char* end = nullptr;
  long value = std::strtol(text.c_str(), &end, 10);
  // The end pointer must have reached the end of the text: "12x" stops at the x and is refused.
  // Empty text needs its own test, since there the end pointer is at the terminator and the value
  // is 0, which could lie within the range.
  if (text.empty() || *end != '\0' || value < min || value > max) {
    throw SettingsError(name + " must be a whole number from " + std::to_string(min) + " to " + std::to_string(max));
  }
  return value;
}

// The accepted words are lower case only: "True" throws, and so does an empty value, rather than
// counting as false.
bool Settings::Bool(const std::string& name) const {
  std::string text = Get(name);
  if (text == "true" || text == "1" || text == "yes" || text == "on") return true;
  if (text == "false" || text == "0" || text == "no" || text == "off") return false;
  throw SettingsError(name + " must be true or false");
}

}  // namespace scores
