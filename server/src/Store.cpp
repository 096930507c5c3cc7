#include <sys/random.h>

#include <cerrno>

#include "Store.h"

namespace scores {

int32_t RandomId() {
  for (;;) {
    uint32_t value = 0;
    ssize_t got = getrandom(&value, sizeof value, 0);
    if (got != static_cast<ssize_t>(sizeof value)) {
      if (got < 0 && errno == EINTR) continue;
      throw StoreError("getrandom failed");
    }
    auto id = static_cast<int32_t>(value & 0x7FFFFFFFu);
    if (id != 0) return id;  // 0 is what the game sends when it has no account
  }
}

}  // namespace scores
