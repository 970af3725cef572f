// The stream tuner of one segmented download: from throughput samples it decides how many streams
// the run aims at. It probes a higher count, keeps it when it pays, steps back when it does not,
// and rests when further steps would be too small. `sample` is the normal mode; `seek` the boost
// mode, which probes harder and remembers the count of the best sample for the host.
#pragma once

namespace marvolin {

namespace phase {
inline constexpr const char* waitingForData = "Waiting for data";
inline constexpr const char* scalingUp = "Scaling up";
inline constexpr const char* steady = "Steady";
inline constexpr const char* atLimit = "At limit";
}  // namespace phase

struct Tuner {
  int current = 0;       // streams aimed at now
  int ceiling = 0;       // the highest count this run may use
  int from = 0;          // the count before the open probe; 0 when no probe is open
  int upper = 0;         // a count that was tried and given up; 0 when none
  double base = 0;       // bytes per second before the probe: the yardstick that judges it
  int hold = 0;          // samples to let pass before the next probe
  bool seeking = false;  // boost mode: `seek` decides
  double last = 0;       // boost mode: the accepted rate at `current`
  double before = 0;     // boost mode: the accepted rate before `last`
  double best = 0;       // boost mode: the highest rate of the open probe
  double peak = 0;       // boost mode: the highest sample of the run
  int left = 0;          // boost mode: samples still to take in the open probe
  int peakCount = 0;     // boost mode: `current` when `peak` was seen

  // Takes one throughput sample in bytes per second; returns the phase text to show.
  const char* sample(double x);
  const char* seek(double x);
  // A stream failed: half the streams (at least one), no probe, and a pause before probing again.
  void halve();

 private:
  // The count a probe would try now, or 0 when that step is too small to be worth it.
  int probeCount() const;
  const char* rest(int samples);
  // The open probe did not pay: back to the count before it, remembered as the one to stay below.
  const char* giveUp(int samples);
};

}  // namespace marvolin
