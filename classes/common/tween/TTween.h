#pragma once

#include "classes/common/tween/ITween.h"

#include <cstdint>
#include <functional>

namespace vordane {

// Easing kinds; script ease names and saved character tweens use these numbers. Any other
// number eases linearly.
enum EASE_KIND : int32_t {
    EASE_LINEAR = 0,
    EASE_IN_QUAD, EASE_OUT_QUAD, EASE_INOUT_QUAD,
    EASE_IN_CUBIC, EASE_OUT_CUBIC, EASE_INOUT_CUBIC,
    EASE_IN_QUART, EASE_OUT_QUART, EASE_INOUT_QUART,
    EASE_IN_QUINT, EASE_OUT_QUINT, EASE_INOUT_QUINT,
    EASE_IN_EXPO, EASE_OUT_EXPO, EASE_INOUT_EXPO,
    EASE_IN_CIRC, EASE_OUT_CIRC, EASE_INOUT_CIRC,
    EASE_IN_SINE, EASE_OUT_SINE, EASE_INOUT_SINE,
    EASE_IN_BACK, EASE_OUT_BACK, EASE_INOUT_BACK,
    EASE_IN_ELASTIC, EASE_OUT_ELASTIC, EASE_INOUT_ELASTIC,
    EASE_IN_BOUNCE, EASE_OUT_BOUNCE, EASE_INOUT_BOUNCE,
};

// Animates one property from a start to an end value, handing every computed value to a setter.
// Passes may repeat in the same direction and then swing back and forth (yoyo). Only TTween<int>
// exists.
template <typename T>
class TTween : public ITween {
public:
    typedef std::function<void(T)> Setter;
    typedef std::function<void()> FinishHandler;

    // Nothing is called here; the tween's clock starts at its first Update. The setter must not
    // be empty.
    TTween(Setter setter, T start, T end, int32_t duration, int32_t delay);

    // Plain setters; on a running tween a change takes effect at its next update.
    void SetEase(int32_t kind) { ease_ = kind; }
    void SetRepeat(int32_t count) { repeat_ = count; }  // further passes; negative: forever
    void SetYoyo(int32_t count) { yoyo_ = count; }      // further reversed passes; negative: forever
    void SetOnFinish(FinishHandler handler) { onFinish_ = std::move(handler); }

    // True while the tween runs from its first end value back towards its first start value.
    bool IsReversed() const { return reversed_; }
    // Milliseconds from its first update to its own end: the delay and the passes still to run;
    // UINT64_MAX when it repeats or swings for ever. Of tweens started together, the one of the
    // longest length writes last (of equal lengths, the one registered last).
    uint64_t GetLength() const;

    bool Update(uint32_t now) override;
    void Stop() override;
    void Finish() override;

    static double EaseInBounce(double t, double b, double c, double d);
    static double EaseOutBounce(double t, double b, double c, double d);

private:
    double Ease(double t, double d) const;
    void Apply(double value);
    void CallFinishHandler();

    int32_t ease_;
    double start_;
    double end_;
    int32_t duration_;
    int32_t delay_;
    uint32_t passStart_;
    uint32_t passEnd_;
    int32_t repeat_;
    int32_t yoyo_;
    bool reversed_;
    bool started_;  // a flag rather than a zero pass start: the wrapping clock does pass through 0
    Setter setter_;
    FinishHandler onFinish_;
    bool finished_;
};

extern template class TTween<int>;

}  // namespace vordane
