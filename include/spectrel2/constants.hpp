#pragma once

// The enumerations that hosts are offered. The control stores any 32-bit value
// its properties receive; these name the values it gives a meaning to.

#include <cstdint>

namespace spectrel2 {

enum FrequencyConstants : int32_t {
    FQ_96_KHZ = 96000,
    FQ_88_KHZ = 88200,
    FQ_48_KHZ = 48000,
    FQ_44_KHZ = 44100,
    FQ_32_KHZ = 32000,
    FQ_24_KHZ = 24000,
    FQ_22_KHZ = 22050,
    FQ_16_KHZ = 16000,
    FQ_12_KHZ = 12000,
    FQ_11_KHZ = 11025,
    FQ_8_KHZ = 8000,
    FQ_6_KHZ = 6000,
};

enum ChannelsConstants : int32_t {
    MONO = 1,
    STEREO = 2,
};

enum VisTypeConstants : int32_t {
    vtAnalog = 0,
    vtFFTLinear = 1,
    vtFFTNormal = 2,
    vtFFTFire = 3,
    vtFFTGlass = 4,
    vtFFTKryptonite = 5,
};

enum BorderTypeConstants : int32_t {
    bNone = 0,
    bSingle = 1,
    bLowered = 2,
    bRaised = 3,
};

enum FFTWindowEnum : int32_t {
    fftWindowNone = 0,
    fftWindowWelch = 1,
    fftWindowBartlett = 2,
    fftWindowHanning = 3,
    fftWindowHamming = 4,
};

}  // namespace spectrel2
