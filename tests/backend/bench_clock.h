#pragma once
// The clock of the bench's own waits (a first byte held back, a forced answer
// sent late) and the count of connections the bench is working on. It reads
// the steady clock until a test drives it; from then on time moves only by
// `advance`. A test that drives it can tell real work under way (a proxy
// relaying, the server answering) from the bench's deliberate silences, and
// so skip the silences while real work keeps the pace of the wall clock.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace kelvari::testkit {

class BenchClock {
 public:
  // Seconds on this clock.
  double now() const;
  // From here on time moves only by `advance`, starting where it stands.
  void drive();
  bool driven() const;
  // Moves a driven clock on. Pauses that come due count as work at once,
  // before their threads wake, so no step can pass them unnoticed.
  void advance(double seconds);
  // Seconds until the earliest pause of a driven clock ends; infinity with none.
  double until_next_wake() const;

  // A connection the bench works on, from its accept to its close.
  void work_begin() { ++_working; }
  void work_end() { --_working; }
  bool working() const { return _working.load() > 0; }

  // Waits `seconds` on this clock and counts as no work meanwhile. Ends early
  // once `stop` turns true.
  void pause(double seconds, const std::atomic<bool>& stop);

  // A stretch of a connection that is no work (a silence until the client
  // hangs up).
  class Idle {
   public:
    explicit Idle(BenchClock& clock) : _clock(clock) { _clock.work_end(); }
    ~Idle() { _clock.work_begin(); }
    Idle(const Idle&) = delete;
    Idle& operator=(const Idle&) = delete;

   private:
    BenchClock& _clock;
  };

 private:
  struct Sleeper {
    uint64_t id;
    double due;
  };
  bool sleeping(uint64_t id) const;

  mutable std::mutex _mutex;
  std::condition_variable _woken;
  bool _driven = false;
  double _now = 0;
  std::vector<Sleeper> _sleepers;
  uint64_t _next_id = 1;
  std::atomic<int> _working{0};
};

}  // namespace kelvari::testkit
