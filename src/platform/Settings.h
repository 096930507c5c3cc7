#pragma once
#include "platform/HttpClient.h"

#include <functional>
#include <string>
#include <vector>

namespace platform {

// The game's settings of the installation: where the score service is, the
// request secret shared with it, how to trust and how long to wait for it,
// the tutorial video's address and whether to believe the network is there.
//
// Each value starts at its default and can be replaced, in increasing order of
// priority, by the config file, by the environment and by Set() (the command
// line). Load the sources in that order; a later source wins.
//
//   setting      file key / Set name   environment          default
//   score URL    scoreUrl              GYRO_SCORE_URL       (not set)
//   secret       scoreSecret           GYRO_SCORE_SECRET    (not set)
//   CA file      caFile                GYRO_CA_FILE         (system store)
//   timeout      httpTimeout           GYRO_HTTP_TIMEOUT    15 (seconds)
//   tutorial     tutorialUrl           GYRO_TUTORIAL_URL    (not set: the built-in guide)
//   network      network               GYRO_NETWORK         auto
//
// scoreUrl is the base address of the service, https only, without query or
// fragment and without a trailing slash; the caller adds the request's path.
// There is no built-in one: while it or the secret is not set, nothing is sent.
// scoreSecret is exactly 12 ASCII letters and digits; there is no built-in
// one, and while it is not set the online features cannot work. caFile names
// a readable PEM file (relative names in the config file are taken from the
// file's folder). httpTimeout is a number of seconds above 0, at most 3600.
// network is auto (look at the interfaces), on or off.
//
// The config file is one JSON object of these keys, texts except httpTimeout,
// which may also be a number. An empty environment variable counts as unset.
//
// A bad value is refused with a message naming its source (the file and key,
// the variable, or the setting's name for Set) and what was expected; the
// setting keeps the value it had. Nothing here throws.
//
// The secret never appears in Describe() or in any message.
class Settings {
 public:
  using EnvironmentLookup = std::function<const char*(const char* name)>;

  Settings();

  // $XDG_CONFIG_HOME/gyrotube/settings.json, or ~/.config/gyrotube/settings.json.
  static std::string DefaultPath();

  // Applies the file's values; a missing file is no error. One message per
  // problem, empty when all was well.
  std::vector<std::string> LoadFile(const std::string& path);
  // Applies the GYRO_* variables, from the process environment or a lookup.
  std::vector<std::string> LoadEnvironment();
  std::vector<std::string> LoadEnvironment(const EnvironmentLookup& lookup);
  // The usual start: the file at DefaultPath(), then the environment.
  std::vector<std::string> LoadFileAndEnvironment();

  // Sets one value by its name; returns the error message, empty on success.
  std::string Set(const std::string& name, const std::string& value);

  // In a browser the score service is the origin that served the page
  // ("https://host" or "http://127.0.0.1:8080"): the browser, not the game,
  // decides what that origin may be, so a page served over plain HTTP from
  // this machine reaches its own service too. Returns the error message,
  // empty on success.
  std::string SetPageOrigin(const std::string& origin);

  const std::string& ScoreUrl() const { return scoreUrl; }
  bool HasScoreUrl() const { return !scoreUrl.empty(); }
  const std::string& ScoreSecret() const { return scoreSecret; }
  bool HasScoreSecret() const { return !scoreSecret.empty(); }
  const std::string& CaFile() const { return caFile; }
  double HttpTimeout() const { return httpTimeout; }
  const std::string& TutorialUrl() const { return tutorialUrl; }
  NetworkOverride Network() const { return network; }

  HttpClient::Options HttpOptions() const;

  // One "name = value (source)" line per setting, the secret shown only as
  // "(set)" or "(not set)".
  std::string Describe() const;

 private:
  enum Field { kScoreUrl, kScoreSecret, kCaFile, kHttpTimeout, kTutorialUrl, kNetwork, kFieldCount };

  // Checks and stores one value; returns what was expected when it is bad.
  std::string Apply(Field field, const std::string& value, const std::string& source);
  std::string SetScoreUrl(const std::string& value);
  std::string SetScoreSecret(const std::string& value);
  std::string SetCaFile(const std::string& value);
  std::string SetHttpTimeout(const std::string& value);
  std::string SetTutorialUrl(const std::string& value);
  std::string SetNetwork(const std::string& value);

  std::string scoreUrl;
  std::string scoreSecret;
  std::string caFile;
  double httpTimeout;
  std::string tutorialUrl;
  NetworkOverride network;
  std::string sources[kFieldCount];
};

}  // namespace platform
