#pragma once
#include "platform/Object.h"
#include "platform/RunRecord.h"

#include <cstdint>
#include <string>
#include <vector>

namespace game {

// Sends each run's record to the score service's verified board when the
// player has an account, quietly: no message, no returnBlock, nothing on the
// end screen or in the menu. A record that cannot be sent now waits in the
// player's data folder (at most kKept, the oldest dropped first) and goes at
// the next start. Kept across scene loads, one per process.
class RecordOutbox : public platform::SceneComponent<RecordOutbox> {
 public:
  static constexpr std::size_t kKept = 5;
  static constexpr const char* kPath = "/verified";

  // The folder of unsent records: beside the preferences file.
  std::string folder;

  void Start() override;
  void Update() override;
  ~RecordOutbox() override;

  // A run ended: keep its record for sending when there is an account.
  void Keep(const platform::RunRecord& record);
  // Unsent records, oldest first.
  std::vector<std::string> Waiting() const;

 private:
  void Send(const std::string& file);
  std::uint32_t handle_ = 0;  // the post in flight
  std::string sending_;       // its file
  bool stopped_ = false;      // the service cannot be reached this session: wait for the next start
  std::uint64_t counter_ = 0;
};

}  // namespace game
