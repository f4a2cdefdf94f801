/*
 * Implements TTween<int>. Each Update turns the frame time into a point on the chosen easing curve
 * between start and end, truncates it to an int and hands it to the setter. The first Update fixes
 * the pass times. A pass ends once the end value has been applied; then the repeats run, then the
 * yoyo passes with start and end swapped, and only when both are spent does the tween finish and
 * call its finish handler. Stop and Finish set the finished flag, so the next Update reports the
 * end and the owner deletes the tween.
 */
#include "classes/common/tween/TTween.h"

#include <cmath>
#include <cstdint>
#include <utility>

namespace vordane {
namespace {

// The curves' constants are single-precision roundings held as doubles; results depend on them.
constexpr double kBack = 1.7015800476074219;
constexpr double kInOutBackFactor = 1.524999976158142;
constexpr double kElasticPeriod = 0.30000001192092896;
constexpr double kInOutElasticPeriod = 0.45000001788139343;
constexpr double kPi = 3.1415927410125732;
constexpr double kHalfPi = 1.5707963705062866;
constexpr double kTwoPi = 6.2831854820251465;

// Truncation toward zero; values an overshooting curve pushes past the int range saturate
// instead of reaching an undefined conversion.
int32_t TruncateToInt(double value)
{
    // Examples: 2147483647.9 gives 2147483647, -2.7 gives -2 and 3e9 gives INT32_MAX; NaN fails
    // both comparisons and also gives INT32_MAX.
    if (value > -2147483649.0 && value < 2147483648.0) return static_cast<int32_t>(value);
    return value < 0 ? INT32_MIN : INT32_MAX;
}

}  // namespace

// The ends are kept as doubles so the curves compute without int rounding until Apply; the pass
// times stay 0 until the first Update sets them.
template <typename T>
TTween<T>::TTween(Setter setter, T start, T end, int32_t duration, int32_t delay)
    : ease_(EASE_LINEAR),
      start_(static_cast<double>(start)),
      end_(static_cast<double>(end)),
      duration_(duration),
      delay_(delay),
      passStart_(0),
      passEnd_(0),
      repeat_(0),
      yoyo_(0),
      reversed_(false),
      started_(false),
      setter_(std::move(setter)),
      finished_(false)
{
}

template <typename T>
bool TTween<T>::Update(uint32_t now)
{
    if (finished_) return true;
    if (!started_) {
        started_ = true;
        // Example: a first update at now 1000 with delay 100 and duration 500 gives a pass from
        // 1100 to 1600, and until 1100 the setter gets the start value.
        passStart_ = now + static_cast<uint32_t>(delay_);
        passEnd_ = passStart_ + static_cast<uint32_t>(duration_);
    }

    // Signed differences rather than plain comparisons, so that a pass spanning the wrap of the
    // 32-bit clock runs like any other.
    const int32_t elapsed = static_cast<int32_t>(now - passStart_);
    // Across the wrap, passStart_ 0xFFFFFFF0 and now 0x10 give elapsed 32. With duration 0 and no
    // delay, the first update has elapsed 0 and applies the start value; the end value comes at
    // the next update.
    const int32_t length = static_cast<int32_t>(passEnd_ - passStart_);
    double value;
    if (elapsed <= 0) {
        value = start_;
    } else if (elapsed < length) {
        // Example: linear from 0 to 100 over 200 ms at elapsed 50 gives 25.
        value = Ease(static_cast<double>(elapsed), static_cast<double>(length));
    } else {
        value = end_;
    }
    Apply(value);
    if (finished_) return true;  // the setter stopped or finished this tween itself
    // Mid-pass: the end value has not been applied yet.
    if (value != end_) return false;

    // Taken from the current pass, so the delay is not repeated: after the 1100 to 1600 pass
    // above, a repeat at now 1600 runs to 2100.
    const uint32_t passLength = passEnd_ - passStart_;
    if (repeat_ != 0) {
        // The next pass starts now: the overshoot of the frame is not carried over.
        passStart_ = now;
        passEnd_ = now + passLength;
        // A negative count is never decremented, so the tween repeats forever; every repeat is
        // spent before the first yoyo pass.
        if (repeat_ > 0) --repeat_;
        return false;
    }
    if (yoyo_ != 0) {
        // The swapped ends make the next pass run back; a further yoyo pass swaps them again.
        std::swap(start_, end_);
        passStart_ = now;
        passEnd_ = now + passLength;
        reversed_ = !reversed_;
        if (yoyo_ > 0) --yoyo_;
        return false;
    }
    // Flagged before the handler runs, so a handler that stops or finishes this tween changes
    // nothing more.
    finished_ = true;
    CallFinishHandler();
    return true;
}

template <typename T>
uint64_t TTween<T>::GetLength() const
{
    // Example: delay 100, duration 500, repeat 2 and yoyo 1 give 100 + 500 × 4 = 2100; a negative
    // delay or duration counts as 0.
    if (repeat_ < 0 || yoyo_ < 0) return UINT64_MAX;
    const uint64_t passes = 1 + static_cast<uint64_t>(repeat_) + static_cast<uint64_t>(yoyo_);
    const uint64_t delay = delay_ > 0 ? static_cast<uint64_t>(delay_) : 0;
    const uint64_t duration = duration_ > 0 ? static_cast<uint64_t>(duration_) : 0;
    return delay + duration * passes;
}

template <typename T>
void TTween<T>::Stop()
{
    // No value is applied and no handler is called; the next Update returns true, so the owner
    // deletes the tween.
    finished_ = true;
}

template <typename T>
void TTween<T>::Finish()
{
    if (finished_) return;
    // Flagged before the setter runs, so a setter that finishes its own tween cannot recurse.
    finished_ = true;
    // The value the remaining yoyo passes would end on.
    Apply(yoyo_ > 0 && yoyo_ % 2 == 1 ? start_ : end_);
    CallFinishHandler();
}

template <typename T>
void TTween<T>::Apply(double value)
{
    // Every value, mid-curve ones included, is truncated toward zero: 6.25 becomes 6 and -0.5
    // becomes 0.
    setter_(static_cast<T>(TruncateToInt(value)));
}

template <typename T>
void TTween<T>::CallFinishHandler()
{
    // Moved out first: the handler may replace this tween's handler (through the registry)
    // while it runs. A finished tween never calls it again.
    FinishHandler handler = std::move(onFinish_);
    // Reset explicitly, because a moved-from std::function is left valid but in an unspecified
    // state.
    onFinish_ = nullptr;
    if (handler) handler();
}

template <typename T>
double TTween<T>::EaseOutBounce(double t, double b, double c, double d)
{
    // u is the fraction of the pass; each range of u evaluates its own parabola around a higher
    // base value.
    const double u = t / d;
    if (u < 0.3636363744735718) return b + c * (7.5625 * u * u);
    if (u < 0.7272727489471436) {
        const double w = u - 0.5454545617103577;
        return b + c * (7.5625 * w * w + 0.75);
    }
    if (u < 0.9090909361839294) {
        const double w = u - 0.8181818127632141;
        return b + c * (7.5625 * w * w + 0.9375);
    }
    const double w = u - 0.9545454382896423;
    return b + c * (7.5625 * w * w + 0.984375);
}

template <typename T>
double TTween<T>::EaseInBounce(double t, double b, double c, double d)
{
    // Mirrors the out curve: it is run backward from d, subtracted from c, then shifted by b.
    return c - EaseOutBounce(d - t, 0, c, d) + b;
}

// Only called with 0 < t < d.
template <typename T>
double TTween<T>::Ease(double t, double d) const
{
    const double b = start_;
    const double c = end_ - start_;
    // p is the fraction of the pass and q the fraction of its half, so the in-out curves take
    // their first branch while q < 1. Example: t 150 and d 200 give p 0.75 and q 1.5.
    const double p = t / d;
    const double q = t / (d / 2);
    switch (ease_) {
    case EASE_IN_QUAD:
        // Example: 0 to 100 over 200 ms at t 50 gives p 0.25 and 6.25, which is applied as 6.
        return b + c * p * p;
    case EASE_OUT_QUAD:
        return b - c * p * (p - 2);
    case EASE_INOUT_QUAD: {
        if (q < 1) return b + c / 2 * q * q;
        const double r = q - 1;
        return b - c / 2 * (r * (r - 2) - 1);
    }
    case EASE_IN_CUBIC:
        return b + c * p * p * p;
    case EASE_OUT_CUBIC: {
        const double r = p - 1;
        return b + c * (r * r * r + 1);
    }
    case EASE_INOUT_CUBIC: {
        if (q < 1) return b + c / 2 * q * q * q;
        const double r = q - 2;
        return b + c / 2 * (r * r * r + 2);
    }
    case EASE_IN_QUART:
        return b + c * p * p * p * p;
    case EASE_OUT_QUART: {
        const double r = p - 1;
        return b - c * (r * r * r * r - 1);
    }
    case EASE_INOUT_QUART: {
        if (q < 1) return b + c / 2 * q * q * q * q;
        const double r = q - 2;
        return b - c / 2 * (r * r * r * r - 2);
    }
    case EASE_IN_QUINT:
        return b + c * p * p * p * p * p;
    case EASE_OUT_QUINT: {
        const double r = p - 1;
        return b + c * (r * r * r * r * r + 1);
    }
    case EASE_INOUT_QUINT: {
        if (q < 1) return b + c / 2 * q * q * q * q * q;
        const double r = q - 2;
        return b + c / 2 * (r * r * r * r * r + 2);
    }
    case EASE_IN_EXPO:
        return b + c * std::pow(2.0, 10 * (p - 1));
    case EASE_OUT_EXPO:
        return b + c * (1 - std::pow(2.0, -10 * t / d));
    case EASE_INOUT_EXPO:
        if (q < 1) return b + c / 2 * std::pow(2.0, 10 * (q - 1));
        return b + c / 2 * (2 - std::pow(2.0, -10 * (q - 1)));
    case EASE_IN_CIRC:
        return b - c * (std::sqrt(1 - p * p) - 1);
    case EASE_OUT_CIRC: {
        const double r = p - 1;
        return b + c * std::sqrt(1 - r * r);
    }
    case EASE_INOUT_CIRC: {
        if (q < 1) return b - c / 2 * (std::sqrt(1 - q * q) - 1);
        const double r = q - 2;
        return b + c / 2 * (std::sqrt(1 - r * r) + 1);
    }
    case EASE_IN_SINE:
        return b + c - c * std::cos(p * kHalfPi);
    case EASE_OUT_SINE:
        return b + c * std::sin(p * kHalfPi);
    case EASE_INOUT_SINE:
        return b - c / 2 * (std::cos(kPi * t / d) - 1);
    case EASE_IN_BACK:
        return b + c * p * p * ((kBack + 1) * p - kBack);
    case EASE_OUT_BACK: {
        const double r = p - 1;
        return b + c * (r * r * ((kBack + 1) * r + kBack) + 1);
    }
    case EASE_INOUT_BACK: {
        const double s = kBack * kInOutBackFactor;
        if (q < 1) return b + c / 2 * (q * q * ((s + 1) * q - s));
        const double r = q - 2;
        return b + c / 2 * (r * r * ((s + 1) * r + s) + 2);
    }
    case EASE_IN_ELASTIC: {
        // The period scales with d, so the argument of the sine does not depend on d: a longer
        // pass keeps the same number of oscillations.
        const double period = d * kElasticPeriod;
        const double phase = period / 4;
        const double r = p - 1;
        return b - c * std::pow(2.0, 10 * r) * std::sin((r * d - phase) * kTwoPi / period);
    }
    case EASE_OUT_ELASTIC: {
        const double period = d * kElasticPeriod;
        const double phase = period / 4;
        return b + c + c * std::pow(2.0, -10 * p) * std::sin((p * d - phase) * kTwoPi / period);
    }
    case EASE_INOUT_ELASTIC: {
        const double period = d * kInOutElasticPeriod;
        const double phase = period / 4;
        const double r = q - 1;
        if (q < 1) return b - 0.5 * c * std::pow(2.0, 10 * r) * std::sin((r * d - phase) * kTwoPi / period);
        return b + c + 0.5 * c * std::pow(2.0, -10 * r) * std::sin((r * d - phase) * kTwoPi / period);
    }
    case EASE_IN_BOUNCE:
        return EaseInBounce(t, b, c, d);
    case EASE_OUT_BOUNCE:
        return EaseOutBounce(t, b, c, d);
    case EASE_INOUT_BOUNCE:
        // The first half plays the in-bounce at twice the time and half the amplitude; the second
        // plays the out-bounce the same way, offset by half the change.
        if (t < d / 2) return b + 0.5 * EaseInBounce(2 * t, 0, c, d);
        return b + 0.5 * EaseOutBounce(2 * t - d, 0, c, d) + 0.5 * c;
    // Linear, also for any kind number outside the enum.
    default:
        return b + (c / d) * t;
    }
}

// The only instantiation; the extern template in the header keeps other files from making their
// own.
template class TTween<int>;

}  // namespace vordane
