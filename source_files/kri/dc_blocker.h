// A DC-blocking high-pass for the synthesizers' outputs: one pole a few hertz above 0, so that
// a constant offset (or one that moves only with the envelopes) falls away while everything a
// player hears passes unchanged (less than 0.05 dB lost at 20 Hz with the default cutoff).
//
// The sound chips' emulators sum voices whose waveforms are not centred on 0 (pulse widths,
// half sines, the chips' one's-complement outputs); the machines they stand for feed their
// output through a coupling capacitor. One DcBlocker filters one side of a signal; its caller
// owns it and clears it when a new song starts.

#pragma once

#include <cmath>
#include <cstdint>

class DcBlocker
{
public:
    // Cutoff of the outputs' coupling: well below anything audible, quick enough to take an
    // offset out within a fraction of a second (time constant 80 ms).
    static constexpr double kDefaultCutoff = 2.0;

    DcBlocker() = default;
    DcBlocker(uint32_t rate, double cutoff = kDefaultCutoff) { Configure(rate, cutoff); }

    // The pole for a signal at `rate` samples a second; a rate of 0 passes the signal as it is.
    void Configure(uint32_t rate, double cutoff = kDefaultCutoff)
    {
        pole_ = rate == 0 ? 0.0 : std::exp(-2.0 * M_PI * cutoff / rate);
        passes_ = rate == 0;
        Clear();
    }
    // Forgets the signal so far: the next sample starts from rest.
    void Clear()
    {
        previous_input_ = 0.0;
        previous_output_ = 0.0;
    }

    // y[n] = x[n] - x[n-1] + pole * y[n-1].
    double Filter(double input)
    {
        if (passes_)
            return input;
        previous_output_ = input - previous_input_ + pole_ * previous_output_;
        previous_input_ = input;
        return previous_output_;
    }
    // The filtered sample rounded to the nearest integer and held to 16 bits.
    int16_t FilterToSixteenBits(double input)
    {
        const double output = Filter(input);
        const double rounded = output + (output < 0 ? -0.5 : 0.5);
        if (rounded >= 32767.0)
            return 32767;
        if (rounded <= -32768.0)
            return -32768;
        return static_cast<int16_t>(rounded);
    }

private:
    double pole_ = 0.0;
    bool passes_ = true;
    double previous_input_ = 0.0;
    double previous_output_ = 0.0;
};
