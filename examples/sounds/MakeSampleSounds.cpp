// Writes the sample game's sounds, all computed here from sine waves, so the sample carries no
// outside audio:
//   bgm/hill_a.ogg, bgm/hill_b.ogg  the title and story music: a rising intro, then a loop of
//                                   C, A minor, F and G that repeats without a seam
//   bgm/night.ogg                   a slower theme in A minor for the night scene
//   se/chime.wav                    a bell-like chime, 16-bit mono WAVE
//
//     make_sample_sounds <folder of the sample game>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/sound/SoundWriters.h"

namespace {

constexpr uint32_t kRate = 22050;

// Interleaved stereo samples of a piece of music.
class Track {
public:
    // A looping track adds the tails of its last notes to its start, so that its end runs into
    // its beginning without a cut; another one ends its notes where it ends.
    Track(double seconds, bool looping) : m_samples(size_t(seconds * kRate) * 2, 0.0f), m_looping(looping) {}

    // A plucked tone: quick attack, exponential decay, a touch of its octave; pan -1..1.
    void Pluck(double frequency, double start, double length, double level, double pan)
    {
        Add(start, length, pan, [=](double t) {
            const double envelope = std::min({1.0, t / 0.01, (length - t) / 0.02}) * std::exp(-3.0 * t / length);
            return level * envelope *
                   (std::sin(2 * M_PI * frequency * t) + 0.25 * std::sin(4 * M_PI * frequency * t));
        });
    }
    // A soft pad: three slightly detuned tones swelling in and out over the whole length.
    void Pad(double frequency, double start, double length, double level)
    {
        Add(start, length, 0.0, [=](double t) {
            const double swell = std::sin(M_PI * t / length);
            double sum = 0;
            for (const double detune : {-0.6, 0.0, 0.7})
                sum += std::sin(2 * M_PI * (frequency + detune) * t);
            return level * swell * swell * sum / 3;
        });
    }
    const std::vector<float>& Samples() const { return m_samples; }

private:
    template <typename Voice>
    void Add(double start, double length, double pan, Voice voice)
    {
        const size_t frames = m_samples.size() / 2;
        const size_t first = size_t(start * kRate);
        size_t count = size_t(length * kRate);
        if (!m_looping)
            count = std::min(count, frames - std::min(first, frames));
        const double left = std::sqrt(0.5 * (1 - pan));
        const double right = std::sqrt(0.5 * (1 + pan));
        for (size_t i = 0; i < count; ++i) {
            const double value = voice(double(i) / kRate);
            const size_t frame = (first + i) % frames;
            m_samples[2 * frame] += float(value * left);
            m_samples[2 * frame + 1] += float(value * right);
        }
    }

    std::vector<float> m_samples;
    bool m_looping;
};

double Note(int semitonesFromA4) { return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0); }

// Four beats a bar at 80 beats a minute.
constexpr double kBeat = 0.75;
constexpr double kBar = 4 * kBeat;

// A chord as semitones from A4: root (a low octave), and the three notes of its arpeggio.
struct Chord {
    int root;
    int notes[3];
};

void PlayBar(Track& track, const Chord& chord, double start, double level)
{
    track.Pad(Note(chord.root - 12), start, kBar, 0.16 * level);
    track.Pad(Note(chord.notes[0] - 12), start, kBar, 0.10 * level);
    // An eighth-note arpeggio up and down.
    const int order[8] = {0, 1, 2, 1, 0, 1, 2, 1};
    for (int step = 0; step < 8; ++step) {
        const double pan = (step % 2 == 0) ? -0.35 : 0.35;
        track.Pluck(Note(chord.notes[order[step]]), start + step * kBeat / 2, kBeat * 1.4, 0.13 * level, pan);
    }
}

bool Write(const std::string& path, const std::vector<uint8_t>& bytes)
{
    if (bytes.empty() || vordane::test::WriteBytes(path, bytes)) {
        std::fprintf(stderr, "make_sample_sounds: cannot write %s\n", path.c_str());
        return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sample_sounds <folder of the sample game>\n");
        return 2;
    }
    const std::string folder = argv[1];
    const Chord C{-9, {3, 7, 10}};     // C3 root; C5 E5 G5
    const Chord Am{-12, {0, 3, 7}};    // A2 root; A4 C5 E5
    const Chord F{-16, {-4, 0, 3}};    // F2 root; F4 A4 C5
    const Chord G{-14, {-2, 2, 5}};    // G2 root; G4 B4 D5
    const Chord Em{-17, {-5, -2, 2}};  // E2 root; E4 G4 B4

    // The intro rises into the loop: one bar of C, growing louder.
    Track intro(kBar, false);
    for (int step = 0; step < 8; ++step) {
        const double start = step * kBeat / 2;
        intro.Pluck(Note(C.notes[step % 3] + (step / 3) * 12 - 12), start, std::min(kBeat * 1.4, kBar - start),
                    0.05 + 0.012 * step, step % 2 == 0 ? -0.3 : 0.3);
    }
    intro.Pad(Note(C.root - 12), 0, kBar, 0.12);

    // The loop: four bars whose tones end inside them, so its end meets its start cleanly.
    Track loop(4 * kBar, true);
    const Chord hill[4] = {C, Am, F, G};
    for (int bar = 0; bar < 4; ++bar)
        PlayBar(loop, hill[bar], bar * kBar, 1.0);

    Track night(4 * kBar * 1.5, true);
    const Chord dark[4] = {Am, Em, F, Em};
    for (int bar = 0; bar < 4; ++bar) {
        night.Pad(Note(dark[bar].root - 12), bar * kBar * 1.5, kBar * 1.5, 0.18);
        for (int step = 0; step < 4; ++step)
            night.Pluck(Note(dark[bar].notes[step % 3]), bar * kBar * 1.5 + step * kBeat * 1.5, kBeat * 2.5, 0.11,
                        step % 2 == 0 ? -0.5 : 0.5);
    }

    // A bell: inharmonic partials, the higher ones dying first.
    std::vector<float> chime(size_t(1.6 * kRate));
    const double partials[4][3] = {{1.0, 0.5, 1.2}, {2.76, 0.25, 0.7}, {5.4, 0.15, 0.4}, {8.93, 0.08, 0.25}};
    for (size_t i = 0; i < chime.size(); ++i) {
        const double t = double(i) / kRate;
        double value = 0;
        for (const auto& partial : partials)
            value += partial[1] * std::exp(-t / partial[2]) * std::sin(2 * M_PI * 1046.5 * partial[0] * t);
        chime[i] = float(value * std::min(1.0, t / 0.003) * 0.6);
    }

    using vordane::test::EncodeOgg;
    if (Write(folder + "/bgm/hill_a.ogg", EncodeOgg(kRate, 2, intro.Samples(), 0.2f)) ||
        Write(folder + "/bgm/hill_b.ogg", EncodeOgg(kRate, 2, loop.Samples(), 0.2f)) ||
        Write(folder + "/bgm/night.ogg", EncodeOgg(kRate, 2, night.Samples(), 0.2f)) ||
        Write(folder + "/se/chime.wav", vordane::test::MakeWave(kRate, 16, 1, vordane::test::ToPcm(chime, 16))))
        return 1;
    return 0;
}
